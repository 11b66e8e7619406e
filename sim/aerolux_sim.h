/* Run-time control of the aerolux device simulator (libaerolux-sim.so).
 *
 * The simulator exports the hidapi functions the console uses, so pointing AEROLUX_HIDAPI at it
 * gives a fan and meters without hardware. The functions below steer it from the same process
 * (tests bind them with dlsym) and query what was done to it. Every function may be called from
 * any thread; one mutex guards the simulator's state. <device> arguments take a device's serial
 * number or its path ("sim:/dev/hidraw-sim0"). Functions returning int give 0 on success and -1
 * on failure, with the reason in aerolux_sim_last_error(). See sim/README.md. */
#ifndef AEROLUX_SIM_H
#define AEROLUX_SIM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(AEROLUX_SIM_BUILDING)
#define AEROLUX_SIM_API __declspec(dllexport)
#elif defined(_WIN32)
#define AEROLUX_SIM_API
#elif defined(__GNUC__)
#define AEROLUX_SIM_API __attribute__((visibility("default")))
#else
#define AEROLUX_SIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fault counts: fail the next N occasions, or every one. 0 clears the fault. */
#define AEROLUX_SIM_ALWAYS (-1)
#define AEROLUX_SIM_MAX_CURVE 256

typedef struct aerolux_sim_fan_state_s {
  int gear;        /* 0..4, 0 = no gear: the natural-wind curve plays */
  int gear_pwm[4]; /* the PWM setting of gears 1..4 */
  int pwm;         /* the PWM now (the gear's, or the curve's sample now) */
  int curve_seconds;
  int curve_count;
  unsigned char curve[AEROLUX_SIM_MAX_CURVE];
  int upload_samples;    /* WIND_IDX samples of an unfinished upload; -1 when none runs */
  int saved_curves;      /* successful WIND_SAVE since the reset */
  int accepted_commands; /* KEY=value pieces carried out */
  int rejected_commands; /* pieces refused (unknown, out of range, out of order, wrong count) */
} aerolux_sim_fan_state_t;

/* Replaces the whole simulated bus: config is AEROLUX_SIM syntax ("" = the defaults, NULL = the
 * AEROLUX_SIM environment variable again). Clears the in-memory log, the counters and all
 * handles (a handle from before the reset counts as used after close). On a syntax error nothing
 * changes. */
AEROLUX_SIM_API int aerolux_sim_reset(const char* config);
/* The reason of the last failure of a call in this thread; valid until the next call. */
AEROLUX_SIM_API const char* aerolux_sim_last_error(void);
/* Runs one line of the AEROLUX_SIM_CONTROL command language. */
AEROLUX_SIM_API int aerolux_sim_command(const char* line);

AEROLUX_SIM_API int aerolux_sim_unplug(const char* device);
AEROLUX_SIM_API int aerolux_sim_replug(const char* device);
AEROLUX_SIM_API int aerolux_sim_fail_writes(const char* device, int count);
AEROLUX_SIM_API int aerolux_sim_fail_opens(const char* device, int count);
AEROLUX_SIM_API int aerolux_sim_fail_nonblocking(const char* device, int count);
AEROLUX_SIM_API int aerolux_sim_fail_exit(int count);
/* Queues one report on every open handle of the device now: kind "short" (32 bytes), "garbage"
 * (a 64-byte frame that is not valid) or "frame" (one more regular report). */
AEROLUX_SIM_API int aerolux_sim_inject(const char* device, const char* kind);
/* Meter answers: "all", "none", "fw" (firmware query only), "sn" (serial query only). */
AEROLUX_SIM_API int aerolux_sim_set_answer(const char* device, const char* mode);
/* Fan telemetry frames per second, 0..200 (0 = silent). */
AEROLUX_SIM_API int aerolux_sim_set_rate(const char* device, int frames_per_second);

AEROLUX_SIM_API int aerolux_sim_open_handles(void);
AEROLUX_SIM_API int aerolux_sim_max_open_handles(void);
/* Open handles of one device, -1 for an unknown device. */
AEROLUX_SIM_API int aerolux_sim_open_handles_of(const char* device);
AEROLUX_SIM_API int aerolux_sim_misuse_count(void);
/* Lists from hid_enumerate not yet given back with hid_free_enumeration. */
AEROLUX_SIM_API int aerolux_sim_outstanding_enumerations(void);
/* Reports dropped because a handle's queue was full. */
AEROLUX_SIM_API long long aerolux_sim_dropped_reports(void);

AEROLUX_SIM_API size_t aerolux_sim_log_count(void);
/* The in-memory log, one record per line; free it with aerolux_sim_free. */
AEROLUX_SIM_API char* aerolux_sim_log_text(void);
AEROLUX_SIM_API void aerolux_sim_free(void* text);

AEROLUX_SIM_API int aerolux_sim_fan_state(const char* device, aerolux_sim_fan_state_t* out);

/* The simulator's clock (CLOCK_MONOTONIC in microseconds, plus any advance; with clock=manual
 * it stands still except for advances). Log time stamps use it. */
AEROLUX_SIM_API int64_t aerolux_sim_now_us(void);
AEROLUX_SIM_API void aerolux_sim_advance_us(int64_t micros);

#ifdef __cplusplus
}
#endif

#endif /* AEROLUX_SIM_H */
