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
/* The session's call log of Jestrak58x2_Program, one line per call since the open or the last
 * clear: "<operation> mode=M taps=T readback=R image=A length=L target=X" (operation as the
 * program's image record names it, "-" without one). Copies at most size - 1 characters and a NUL;
 * returns the log's length (0 for a null session). With clear non-zero the log is emptied after. */
JESTRAK58X2_API uint32_t Jestrak58x2Sim_CallLog(ICLHandle *session, char *buffer, uint32_t size, int32_t clear);

#ifdef __cplusplus
}
#endif

#endif
