# What the package installs around aeroluxctl: its man page and its bash, zsh and fish completions. Included from
# packaging/CMakeLists.txt on Linux, after aerolux_gzip is defined.
configure_file(aeroluxctl.1.in ${CMAKE_CURRENT_BINARY_DIR}/aeroluxctl.1 @ONLY)
aerolux_gzip(${CMAKE_CURRENT_BINARY_DIR}/aeroluxctl.1 ${CMAKE_CURRENT_BINARY_DIR}/aeroluxctl.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/aeroluxctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions from here on demand, by the command's name.
install(FILES aeroluxctl.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME aeroluxctl)
# Where Debian's zsh and fish look for the completions that packages bring.
install(FILES aeroluxctl.zsh-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _aeroluxctl)
install(FILES aeroluxctl.fish-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME aeroluxctl.fish)
install(FILES ${PROJECT_SOURCE_DIR}/docs/curve-file.md ${PROJECT_SOURCE_DIR}/docs/profile-file.md
  ${PROJECT_SOURCE_DIR}/docs/telemetry-csv.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
