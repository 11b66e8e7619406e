/* A Ventaro fan made with the kernel's uhid interface, for the guest of the HID stack test.
 *
 * The kernel sees a USB HID device of vendor 0x0716 with one 64-byte input and one 64-byte
 * output report on a vendor page and no report IDs, binds hid-generic to it and gives it a
 * hidraw node, so the console reaches it through the real hidapi and hidraw code.
 *
 * The fan streams telemetry text frames at a set rate. IBAT carries a frame counter (frame n
 * reads n/1000 A) so that the reader can tell lost or reordered frames; with --stamp a seventh
 * field T=<ms> carries the frame's send time (CLOCK_MONOTONIC milliseconds modulo 10^6), so that
 * the reader can tell how far behind the newest frame it is. Every output report is
 * recorded byte for byte, one line each, in the record file; GEAR=n commands change the gear
 * that later frames report. SIGUSR1 unplugs the fan (UHID_DESTROY), SIGTERM as well.
 *
 * Static, C only: it runs in an initramfs that holds nothing else of its kind. */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kReportSize = 64, kVendorId = 0x0716, kProductId = 0x0101, kBusUsb = 0x03 };

/* Vendor page 0xFF00, usage 1: one 64-byte input and one 64-byte output report, no report IDs. */
static const uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF, /* Usage Page (Vendor 0xFF00) */
    0x09, 0x01,       /* Usage (1) */
    0xA1, 0x01,       /* Collection (Application) */
    0x15, 0x00,       /*   Logical Minimum (0) */
    0x26, 0xFF, 0x00, /*   Logical Maximum (255) */
    0x75, 0x08,       /*   Report Size (8) */
    0x95, 0x40,       /*   Report Count (64) */
    0x09, 0x01,       /*   Usage (1) */
    0x81, 0x02,       /*   Input (Data, Variable, Absolute) */
    0x95, 0x40,       /*   Report Count (64) */
    0x09, 0x01,       /*   Usage (1) */
    0x91, 0x02,       /*   Output (Data, Variable, Absolute) */
    0xC0,             /* End Collection */
};

static const int kGearPwm[5] = {0, 30, 50, 75, 100};

static volatile sig_atomic_t unplugRequested = 0;

static void onUnplugSignal(int sig) {
  (void)sig;
  unplugRequested = 1;
}

static int64_t nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int sendEvent(int fd, const struct uhid_event* ev) {
  const ssize_t n = write(fd, ev, sizeof *ev);
  if (n != (ssize_t)sizeof *ev) {
    fprintf(stderr, "fan: uhid write failed: %s\n", n < 0 ? strerror(errno) : "short write");
    return -1;
  }
  return 0;
}

struct Fan {
  int fd;
  const char* serial;
  int started; /* frames go out only once the kernel has started the device */
  int gear;
  unsigned frames;
  int stamp;
  FILE* record;
};

static int sendFrame(struct Fan* fan) {
  struct uhid_event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = UHID_INPUT2;
  char text[kReportSize + 1];
  const unsigned n = ++fan->frames;
  /* Zero filler after the last comma, as the fan does. */
  memset(text, 0, sizeof text);
  const int length =
      snprintf(text, sizeof text, "SN=%s,GEAR=%d,PWM=%d,VBUS=5.02,VBAT=3.85,IBAT=%u.%03u,",
               fan->serial, fan->gear, kGearPwm[fan->gear], n / 1000, n % 1000);
  if (fan->stamp && length > 0 && length < kReportSize) {
    snprintf(text + length, sizeof text - (size_t)length, "T=%06lld,",
             (long long)(nowMs() % 1000000));
  }
  memcpy(ev.u.input2.data, text, kReportSize);
  ev.u.input2.size = kReportSize;
  return sendEvent(fan->fd, &ev);
}

/* The fan reads "KEY=value," commands; zero bytes (the report number hidraw leaves in front, the
 * padding of a short report) are not part of the text. */
static void applyCommands(struct Fan* fan, const uint8_t* data, size_t size) {
  char text[UHID_DATA_MAX + 1];
  size_t length = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0) text[length++] = (char)data[i];
  }
  text[length] = 0;
  char* save = NULL;
  for (char* piece = strtok_r(text, ",", &save); piece; piece = strtok_r(NULL, ",", &save)) {
    int value = 0;
    if (sscanf(piece, "GEAR=%d", &value) == 1 && value >= 0 && value <= 4) fan->gear = value;
  }
}

static void recordOutput(struct Fan* fan, const uint8_t* data, size_t size, int reportType) {
  char hex[UHID_DATA_MAX * 3 + 1];
  char text[UHID_DATA_MAX * 4 + 1];
  size_t h = 0;
  size_t t = 0;
  for (size_t i = 0; i < size; ++i) {
    h += (size_t)sprintf(hex + h, i ? " %02x" : "%02x", data[i]);
    if (data[i] >= 0x20 && data[i] < 0x7f && data[i] != '"' && data[i] != '\\') {
      text[t++] = (char)data[i];
    } else {
      t += (size_t)sprintf(text + t, "\\x%02x", data[i]);
    }
  }
  hex[h] = 0;
  text[t] = 0;
  printf("fan: output report type=%d len=%zu hex=%s text=\"%s\"\n", reportType, size, hex, text);
  fflush(stdout);
  if (fan->record) {
    fprintf(fan->record, "len=%zu hex=%s\n", size, hex);
    fflush(fan->record);
  }
}

static int handleEvent(struct Fan* fan) {
  struct uhid_event ev;
  memset(&ev, 0, sizeof ev);
  const ssize_t n = read(fan->fd, &ev, sizeof ev);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return 0;
    fprintf(stderr, "fan: uhid read failed: %s\n", strerror(errno));
    return -1;
  }
  switch (ev.type) {
    case UHID_START:
      fan->started = 1;
      printf("fan: start\n");
      break;
    case UHID_STOP:
      fan->started = 0;
      printf("fan: stop\n");
      break;
    case UHID_OPEN:
      printf("fan: opened\n");
      break;
    case UHID_CLOSE:
      printf("fan: closed\n");
      break;
    case UHID_OUTPUT:
      recordOutput(fan, ev.u.output.data, ev.u.output.size, ev.u.output.rtype);
      applyCommands(fan, ev.u.output.data, ev.u.output.size);
      break;
    case UHID_GET_REPORT: {
      /* The fan has no feature reports. */
      struct uhid_event reply;
      memset(&reply, 0, sizeof reply);
      reply.type = UHID_GET_REPORT_REPLY;
      reply.u.get_report_reply.id = ev.u.get_report.id;
      reply.u.get_report_reply.err = EIO;
      printf("fan: get_report refused\n");
      if (sendEvent(fan->fd, &reply) != 0) return -1;
      break;
    }
    case UHID_SET_REPORT: {
      struct uhid_event reply;
      memset(&reply, 0, sizeof reply);
      reply.type = UHID_SET_REPORT_REPLY;
      reply.u.set_report_reply.id = ev.u.set_report.id;
      reply.u.set_report_reply.err = 0;
      recordOutput(fan, ev.u.set_report.data, ev.u.set_report.size, -1);
      applyCommands(fan, ev.u.set_report.data, ev.u.set_report.size);
      if (sendEvent(fan->fd, &reply) != 0) return -1;
      break;
    }
    default:
      printf("fan: event %u\n", ev.type);
      break;
  }
  fflush(stdout);
  return 0;
}

static void usage(void) {
  fprintf(stderr,
          "usage: uhid_fan [--name NAME] [--serial SN] [--rate FRAMES_PER_SECOND]\n"
          "                [--record FILE] [--pidfile FILE] [--stamp 0|1]\n");
}

int main(int argc, char** argv) {
  const char* name = "Ventaro";
  const char* serial = "VTUH01";
  const char* recordPath = NULL;
  const char* pidPath = NULL;
  int rate = 10;
  int stamp = 0;
  for (int i = 1; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : NULL;
    if (!value) {
      usage();
      return 2;
    }
    if (!strcmp(argv[i], "--name")) {
      name = value;
    } else if (!strcmp(argv[i], "--serial")) {
      serial = value;
    } else if (!strcmp(argv[i], "--rate")) {
      rate = atoi(value);
    } else if (!strcmp(argv[i], "--record")) {
      recordPath = value;
    } else if (!strcmp(argv[i], "--pidfile")) {
      pidPath = value;
    } else if (!strcmp(argv[i], "--stamp")) {
      stamp = atoi(value) != 0;
    } else {
      usage();
      return 2;
    }
    ++i;
  }
  if (rate < 1 || rate > 1000) {
    usage();
    return 2;
  }

  struct Fan fan = {
      .fd = -1, .serial = serial, .started = 0, .gear = 0, .frames = 0, .stamp = stamp,
      .record = NULL};
  if (recordPath) {
    fan.record = fopen(recordPath, "w");
    if (!fan.record) {
      fprintf(stderr, "fan: cannot write %s: %s\n", recordPath, strerror(errno));
      return 1;
    }
  }

  /* The signal is blocked except inside ppoll, so a cue is never missed between two checks. */
  sigset_t blocked;
  sigset_t waitMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  sigdelset(&waitMask, SIGUSR1);
  sigdelset(&waitMask, SIGTERM);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onUnplugSignal;
  sigaction(SIGUSR1, &action, NULL);
  sigaction(SIGTERM, &action, NULL);

  fan.fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fan.fd < 0) {
    fprintf(stderr, "fan: cannot open /dev/uhid: %s\n", strerror(errno));
    return 1;
  }

  struct uhid_event create;
  memset(&create, 0, sizeof create);
  create.type = UHID_CREATE2;
  snprintf((char*)create.u.create2.name, sizeof create.u.create2.name, "%s", name);
  snprintf((char*)create.u.create2.phys, sizeof create.u.create2.phys, "hidstack-uhid");
  snprintf((char*)create.u.create2.uniq, sizeof create.u.create2.uniq, "%s", serial);
  create.u.create2.rd_size = sizeof kReportDescriptor;
  create.u.create2.bus = kBusUsb;
  create.u.create2.vendor = kVendorId;
  create.u.create2.product = kProductId;
  create.u.create2.version = 0;
  create.u.create2.country = 0;
  memcpy(create.u.create2.rd_data, kReportDescriptor, sizeof kReportDescriptor);
  if (sendEvent(fan.fd, &create) != 0) return 1;
  printf("fan: created \"%s\" sn=%s vid=%04x pid=%04x, %d frames/s\n", name, serial, kVendorId,
         kProductId, rate);
  fflush(stdout);

  if (pidPath) {
    FILE* pid = fopen(pidPath, "w");
    if (pid) {
      fprintf(pid, "%d\n", (int)getpid());
      fclose(pid);
    }
  }

  const int64_t periodMs = 1000 / rate;
  int64_t due = nowMs() + periodMs;
  int status = 0;
  while (!unplugRequested) {
    const int64_t now = nowMs();
    if (now >= due) {
      if (fan.started && sendFrame(&fan) != 0) {
        status = 1;
        break;
      }
      due += periodMs;
      if (due < now) due = now + periodMs; /* after a stall, no burst of catch-up frames */
      continue;
    }
    struct pollfd pfd = {.fd = fan.fd, .events = POLLIN, .revents = 0};
    const int64_t waitMs = due - now;
    struct timespec timeout = {.tv_sec = waitMs / 1000, .tv_nsec = (waitMs % 1000) * 1000000};
    const int ready = ppoll(&pfd, 1, &timeout, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "fan: poll failed: %s\n", strerror(errno));
      status = 1;
      break;
    }
    if (ready > 0 && handleEvent(&fan) != 0) {
      status = 1;
      break;
    }
  }

  struct uhid_event destroy;
  memset(&destroy, 0, sizeof destroy);
  destroy.type = UHID_DESTROY;
  sendEvent(fan.fd, &destroy);
  printf("fan: unplugged after %u frames\n", fan.frames);
  fflush(stdout);
  close(fan.fd);
  if (fan.record) fclose(fan.record);
  return status;
}
