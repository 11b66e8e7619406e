; The Windows installer: a per-user installation that needs no administrator rights. Made by
; scripts/package windows, which defines VERSION, ICON, OUTFILE, SIZE_KB and the two generated
; lists of the folder it installs: FILES (SetOutPath and File lines) and UNFILES (the Delete and
; RMDir lines that take exactly those files away again).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\aerolux"
!define SIMULATED_LINK "$SMPROGRAMS\Aerolux (simulated fan).lnk"
; Start at login: the console's value under Run, and Task Manager's mark of it.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define RUN_VALUE "aerolux"

Name "Aerolux"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\aerolux"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Aerolux ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Aerolux"
VIAddVersionKey "FileDescription" "Aerolux ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The aerolux developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\aerolux.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Aerolux"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Aerolux"
  SetShellVarContext current
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Shortcuts start in the installation folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Aerolux.lnk" "$INSTDIR\aerolux.exe" "" "$INSTDIR\aerolux.exe" 0 \
    SW_SHOWNORMAL "" "Control the Ventaro USB fan and watch its live readings"
  CreateShortcut "${SIMULATED_LINK}" "$INSTDIR\aerolux-simulated.exe" "" "$INSTDIR\aerolux.exe" 0 \
    SW_SHOWNORMAL "" "Try Aerolux without a fan: a simulated fan and two meters"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Aerolux"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The aerolux developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\aerolux.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Start at login would start a program that is no longer there: its entry goes with the program.
; One that starts another copy (an unpacked zip elsewhere) is that copy's and stays. Paths compare
; without regard to case, as Windows' do.
Function un.RemoveLoginStart
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  StrCpy $1 '"$INSTDIR\aerolux.exe"'
  StrLen $2 $1
  StrCpy $3 $0 $2
  StrCmp $3 $1 0 done
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
done:
FunctionEnd

; Only what the installer put there goes: a folder the user chose that held other files keeps
; them. The console's settings (HKCU\Software\aerolux), the user's profiles (%APPDATA%\aerolux)
; and recordings and curve files (in Documents) stay, as Windows programs leave them.
Section "Uninstall"
  SetShellVarContext current
  Call un.RemoveLoginStart
  Delete "$SMPROGRAMS\Aerolux.lnk"
  Delete "${SIMULATED_LINK}"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
