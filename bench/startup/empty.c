/* The least a program can be: the measure of a static C program's start. */
int main(void) { return 0; }
