/* A stand-in cfgmgr32.dll for the Wine guest run of the HID stack test, and for nothing else: it
 * is loaded only by that run's programs (a per-program DllOverrides entry in the guest's Wine
 * prefix) and is never part of a package.
 *
 * It fills two gaps of Wine 8.0 that stop hidapi 0.13.1's Windows backend before it lists a
 * single device:
 * - CM_Get_Device_Interface_PropertyW does not exist, so hid_init cannot resolve its functions
 *   ("Procedure not found"). hidapi asks it for one property of a device interface, the instance
 *   ID of the device behind it; that is taken here from SetupDi, the rest are "no such value".
 * - CM_Get_Device_Interface_List_SizeW is a stub that always answers 2 (an empty list). Here it
 *   and CM_Get_Device_Interface_ListW (which Wine implements in cfgmgr32 itself, so it cannot be
 *   forwarded to setupapi, whose export of it is a stub) list the interfaces through SetupDi.
 * The other functions hidapi uses are forwarded to setupapi (cfgmgr32.def), as Wine's own
 * cfgmgr32 does. */

/* This file defines two of cfgmgr32's functions, so they are not imports here. */
#define _CFGMGR32_
// clang-format off: windows.h first, the others need its types.
#include <windows.h>
// clang-format on
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>
#include <stdlib.h>
#include <string.h>

/* DEVPKEY_Device_InstanceId, spelled out: the header's definition needs INITGUID and a library. */
static const DEVPROPKEY kInstanceIdKey = {
    {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}}, 256};

/* The interface paths of a class as one list of strings, each ended by a zero, the list by one
 * more; its length in characters in *length. */
static CONFIGRET interfaceList(LPGUID guid, DEVINSTID_W deviceId, ULONG flags, WCHAR** list,
                               ULONG* length) {
  *list = NULL;
  *length = 0;
  if (!guid) return CR_INVALID_POINTER;
  if (flags & ~(ULONG)CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES) return CR_INVALID_FLAG;
  const DWORD which = DIGCF_DEVICEINTERFACE |
                      ((flags & CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES) ? 0 : DIGCF_PRESENT);
  HDEVINFO set = SetupDiGetClassDevsW(guid, deviceId, NULL, which);
  if (set == INVALID_HANDLE_VALUE) return CR_FAILURE;
  ULONG used = 0;
  ULONG capacity = 256;
  WCHAR* buffer = malloc(capacity * sizeof *buffer);
  CONFIGRET result = buffer ? CR_SUCCESS : CR_OUT_OF_MEMORY;
  SP_DEVICE_INTERFACE_DATA interfaceData = {.cbSize = sizeof interfaceData};
  for (DWORD i = 0;
       result == CR_SUCCESS && SetupDiEnumDeviceInterfaces(set, NULL, guid, i, &interfaceData);
       ++i) {
    DWORD detailSize = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, NULL, 0, &detailSize, NULL);
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = detailSize ? calloc(1, detailSize) : NULL;
    if (!detail) continue;
    detail->cbSize = sizeof *detail;
    if (SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, detailSize, NULL, NULL)) {
      const ULONG pathLength = (ULONG)wcslen(detail->DevicePath) + 1;
      if (used + pathLength + 1 > capacity) {
        while (used + pathLength + 1 > capacity) capacity *= 2;
        WCHAR* grown = realloc(buffer, capacity * sizeof *buffer);
        if (grown) {
          buffer = grown;
        } else {
          result = CR_OUT_OF_MEMORY;
        }
      }
      if (result == CR_SUCCESS) {
        memcpy(buffer + used, detail->DevicePath, pathLength * sizeof *buffer);
        used += pathLength;
      }
    }
    free(detail);
  }
  SetupDiDestroyDeviceInfoList(set);
  if (result != CR_SUCCESS) {
    free(buffer);
    return result;
  }
  buffer[used] = 0;
  *list = buffer;
  *length = used + 1;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_Interface_List_SizeW(PULONG length, LPGUID guid,
                                                    DEVINSTID_W deviceId, ULONG flags) {
  if (!length) return CR_INVALID_POINTER;
  WCHAR* list = NULL;
  const CONFIGRET result = interfaceList(guid, deviceId, flags, &list, length);
  free(list);
  return result;
}

CONFIGRET WINAPI CM_Get_Device_Interface_ListW(LPGUID guid, DEVINSTID_W deviceId, PZZWSTR buffer,
                                               ULONG bufferLength, ULONG flags) {
  if (!buffer) return CR_INVALID_POINTER;
  if (!bufferLength) return CR_BUFFER_SMALL;
  WCHAR* list = NULL;
  ULONG length = 0;
  CONFIGRET result = interfaceList(guid, deviceId, flags, &list, &length);
  if (result == CR_SUCCESS) {
    if (length <= bufferLength) {
      memcpy(buffer, list, length * sizeof *list);
    } else {
      buffer[0] = 0;
      result = CR_BUFFER_SMALL;
    }
  }
  free(list);
  return result;
}

CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR interfacePath, const DEVPROPKEY* key,
                                                   DEVPROPTYPE* type, PBYTE buffer,
                                                   PULONG bufferSize, ULONG flags) {
  if (!interfacePath || !key || !type || !bufferSize) return CR_INVALID_POINTER;
  if (flags) return CR_INVALID_FLAG;
  if (memcmp(&key->fmtid, &kInstanceIdKey.fmtid, sizeof key->fmtid) != 0 ||
      key->pid != kInstanceIdKey.pid) {
    return CR_NO_SUCH_VALUE;
  }
  HDEVINFO set = SetupDiCreateDeviceInfoList(NULL, NULL);
  if (set == INVALID_HANDLE_VALUE) return CR_FAILURE;
  CONFIGRET result = CR_NO_SUCH_DEVICE_INTERFACE;
  SP_DEVICE_INTERFACE_DATA interfaceData = {.cbSize = sizeof interfaceData};
  SP_DEVINFO_DATA device = {.cbSize = sizeof device};
  if (SetupDiOpenDeviceInterfaceW(set, interfacePath, 0, &interfaceData)) {
    DWORD detailSize = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, NULL, 0, &detailSize, NULL);
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = detailSize ? calloc(1, detailSize) : NULL;
    if (detail) {
      detail->cbSize = sizeof *detail;
      if (SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, detailSize, NULL,
                                           &device)) {
        DWORD chars = 0;
        SetupDiGetDeviceInstanceIdW(set, &device, NULL, 0, &chars);
        const ULONG bytes = chars * (ULONG)sizeof(WCHAR);
        *type = DEVPROP_TYPE_STRING;
        if (!chars) {
          result = CR_FAILURE;
        } else if (!buffer || *bufferSize < bytes) {
          result = CR_BUFFER_SMALL;
        } else if (SetupDiGetDeviceInstanceIdW(set, &device, (PWSTR)buffer, chars, NULL)) {
          result = CR_SUCCESS;
        } else {
          result = CR_FAILURE;
        }
        *bufferSize = bytes;
      }
      free(detail);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return result;
}
