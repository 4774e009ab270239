/*
 * Links the C calculator parser to its C++ lexer and error hook.
 */
#ifndef CALC_SUPPORT_H
#define CALC_SUPPORT_H
#ifdef __cplusplus
extern "C" {
#endif
extern int calcResult;
extern int calclval;
int calclex(void);
void calcerror(const char *message);
int calcparse(void);
#ifdef __cplusplus
}
#endif
#endif
