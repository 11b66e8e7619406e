/* What a plugin library gets from the aerolux host: a C interface, so that a plugin built with
 * another compiler (or for Windows with mingw-w64) can be loaded, and so that the plugin needs
 * nothing from the host executable at link time. Every host operation reaches the plugin through
 * the registrar handle, whose first member points to the host's table of functions.
 *
 * A plugin library exports one function with C linkage,
 *     void <Name>CApiRegisterWithRegistrar(AeroluxRegistrar* registrar);
 * which the host calls once after loading the library. The registrar and everything reached
 * through it stay valid until the host destroys the registrar. Before it does, the host removes
 * the method-call handlers installed through that registrar (calling their release functions) and
 * then destroys the plugin objects handed to it, newest first; only then is the library unloaded.
 *
 * Method calls and replies use the standard method codec (plugins/codec/method_codec.md).
 * Everything runs on the host's one thread; none of these functions may be called from another.
 */
#ifndef AEROLUX_PLUGIN_API_H_
#define AEROLUX_PLUGIN_API_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AEROLUX_PLUGIN_API_VERSION 1u

/* Results of the host functions. */
#define AEROLUX_OK 0
#define AEROLUX_ERROR_INVALID_ARGUMENT 1
#define AEROLUX_ERROR_ALREADY_ANSWERED 2 /* the call had its reply already, or never existed */
#define AEROLUX_ERROR_OUT_OF_MEMORY 3

typedef struct AeroluxHostApi AeroluxHostApi;

typedef struct AeroluxRegistrar {
  const AeroluxHostApi* api;
} AeroluxRegistrar;

/* The messenger as seen through one registrar: handlers installed through it belong to it. */
typedef struct AeroluxMessenger {
  const AeroluxHostApi* api;
} AeroluxMessenger;

/* One decoded method call. The pointers are valid only during the handler call. */
typedef struct AeroluxMethodCall {
  const char* method; /* UTF-8, not terminated */
  size_t method_size;
  const uint8_t* arguments; /* exactly one encoded value; null when the caller gave none */
  size_t arguments_size;
} AeroluxMethodCall;

/* The one-shot reply object of one call, passed by value. Exactly one of the reply functions
 * answers it; later answers are refused with AEROLUX_ERROR_ALREADY_ANSWERED. It may be kept past
 * the handler call and answered later, but not past the destruction of the registrar. */
typedef struct AeroluxReply {
  void* host;
  uint64_t id;
} AeroluxReply;

typedef void (*AeroluxMethodCallHandler)(const AeroluxMethodCall* call, AeroluxReply reply,
                                         void* user_data);
typedef void (*AeroluxReleaseFunction)(void* data);

struct AeroluxHostApi {
  uint32_t version; /* AEROLUX_PLUGIN_API_VERSION */
  uint32_t size;    /* sizeof(AeroluxHostApi) as the host was built */

  AeroluxMessenger* (*registrar_messenger)(AeroluxRegistrar* registrar);

  /* Hands `plugin` to the registrar, which destroys it with `destroy` when the registrar is
   * destroyed. Ownership passes even on failure: then `plugin` is destroyed at once. */
  int (*registrar_add_plugin)(AeroluxRegistrar* registrar, void* plugin,
                              AeroluxReleaseFunction destroy);

  /* Installs the handler of the method channel `channel` (UTF-8), replacing any earlier one; a
   * null `handler` removes it. `release`, when not null, is called with `user_data` once the
   * handler is replaced or removed, or at once when installing fails. A call on a channel
   * without a handler is answered as not implemented. */
  int (*set_method_call_handler)(AeroluxMessenger* messenger, const char* channel,
                                 size_t channel_size, AeroluxMethodCallHandler handler,
                                 void* user_data, AeroluxReleaseFunction release);

  /* `value` is one encoded value (null when value_size is 0). A value that does not decode is
   * answered to the caller as an "invalid_reply" error, and AEROLUX_ERROR_INVALID_ARGUMENT is
   * returned; the call is answered either way. */
  int (*reply_success)(AeroluxReply reply, const uint8_t* value, size_t value_size);

  /* `message` may be null (no message); `details` is one encoded value (null when
   * details_size is 0). */
  int (*reply_error)(AeroluxReply reply, const char* code, size_t code_size, const char* message,
                     size_t message_size, const uint8_t* details, size_t details_size);

  int (*reply_not_implemented)(AeroluxReply reply);
};

/* The type of a plugin's registration export. */
typedef void (*AeroluxRegisterFunction)(AeroluxRegistrar* registrar);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* AEROLUX_PLUGIN_API_H_ */
