/* Bears the OPT creator's file name but not its entry point. */
int decoyNotTheCreator(void)
{
    return 0;
}
