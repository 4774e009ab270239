/* The entry points of a converter library (the KXL writer and the libraries that present the same
 * interface): InitDll, ExitDll, Logo, CreateDeviceList, WriteDeviceList, DestroyDeviceList,
 * CreateNetList, WriteNetList and DestroyNetList, resolved by these names. */
#ifndef QV_NETCONV_CONVERTER_LIBRARY_H
#define QV_NETCONV_CONVERTER_LIBRARY_H

#include <stdint.h>

#include "enginecontext.h"
#include "netconv/netlist_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* InitDll, CreateDeviceList, WriteDeviceList, DestroyDeviceList, CreateNetList, WriteNetList,
 * DestroyNetList. */
typedef int32_t (*ConverterListEntry)(ConverterContext *context, EngineContext *engine);
/* ExitDll, Logo. */
typedef int32_t (*ConverterPointerEntry)(void *pointer);

#ifdef __cplusplus
}
#endif

#endif
