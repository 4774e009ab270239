/* xorvel: the command-sequence engine. Runs one command line in a folder and answers its exit value;
 * the extended entry passes the program's output lines to the caller's message callback. */
#ifndef XORVEL_XORVEL_H
#define XORVEL_XORVEL_H

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* Runs commandLine (split by the suite's splitter; the program looked up in the suite's folders,
 * then PATH, never the current folder) in workingDirectory (null or empty: the caller's). The exit
 * value; -1 when the program did not start (errno then holds the system's reason);
 * XORVEL_DIED_OF_SIGNAL(n) when it started and was ended by signal n. The program runs in a process group of its own that does not outlive the call: when
 * the calling process ends while the program runs (even killed), the group is killed. */
int Rxm_Execute(const char *commandLine, const char *workingDirectory);
/* The same; each line of standard output goes to messages as kind 2, each line of standard error as
 * kind 0 (messages may be null). */
int Rxm_ExecuteEx(const char *commandLine, const char *workingDirectory, struct EngineContext *messages);

/* The answer for a program that was ended by signal n (below -256), and the signal of an answer (0
 * for any other answer). */
#define XORVEL_DIED_OF_SIGNAL(n) (-256 - (n))
#define XORVEL_SIGNAL_OF(result) ((result) < -256 && (result) >= -256 - 64 ? -256 - (result) : 0)

typedef int (*Rxm_ExecuteFunction)(const char *, const char *);
typedef int (*Rxm_ExecuteExFunction)(const char *, const char *, struct EngineContext *);

#ifdef __cplusplus
}
#endif

#endif
