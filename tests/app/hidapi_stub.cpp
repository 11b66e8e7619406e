// A stand-in for hidapi that lacks functions, to start the console against. Built twice:
//  - HIDAPI_STUB_NO_ENUMERATE: only hid_init, hid_exit and hid_error; every scan fails at its
//    start.
//  - otherwise: lists one fan (product "Ventaro") but has no hid_open_path, hid_set_nonblocking,
//    hid_read, hid_write or hid_close, so every open fails.

#include <hidapi/hidapi.h>

extern "C" {

int HID_API_EXPORT hid_init(void) { return 0; }

int HID_API_EXPORT hid_exit(void) { return 0; }

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device*) { return L"stub hidapi"; }

#ifndef HIDAPI_STUB_NO_ENUMERATE
struct hid_device_info* HID_API_EXPORT hid_enumerate(unsigned short vendor_id, unsigned short) {
  static wchar_t serial[] = L"ST0001";
  static wchar_t manufacturer[] = L"MAVEK";
  static wchar_t product[] = L"Ventaro";
  static char path[] = "stub:/fan0";
  static hid_device_info fan{};
  if (vendor_id != 0x0716) return nullptr;
  fan.path = path;
  fan.vendor_id = 0x0716;
  fan.serial_number = serial;
  fan.manufacturer_string = manufacturer;
  fan.product_string = product;
  fan.usage_page = 0xFF00;
  fan.usage = 1;
  fan.next = nullptr;
  return &fan;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info*) {}
#endif
}
