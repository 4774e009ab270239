/* Test entries of the QV58x2 instrument library stand-in (libjestrak58x2_64.so): a session on a
 * simulated QV58x2 controller of controllersim, opened through the device interface (rostrel)
 * with the interface name as given ("PCI0", "USB1"; no family suffix). */
#ifndef QV_JESTRAK58X2SIM_H
#define QV_JESTRAK58X2SIM_H

#include <jestrak58x2/jestrak58x2.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The session, or null when the controller cannot be opened. */
JESTRAK58X2_API ICLHandle *Jestrak58x2Sim_Open(const char *interfaceName);
/* Closes the session: 0, or 23 for a null session. */
JESTRAK58X2_API int32_t Jestrak58x2Sim_Close(ICLHandle *session);

#ifdef __cplusplus
}
#endif

#endif
