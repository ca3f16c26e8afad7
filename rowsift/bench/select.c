/* The start's floor beside the awks: a C program that does what the start's selection does
 * (the first two fields of each row of a file, tab-separated), written as plainly as a C
 * programmer would.   select <file> */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    FILE* in = fopen(argv[1], "r");
    if (!in)
        return 1;
    char line[4096];
    while (fgets(line, sizeof line, in)) {
        const char* first = strtok(line, " \t\r\n");
        const char* second = first ? strtok(NULL, " \t\r\n") : NULL;
        if (second)
            printf("%s\t%s\n", first, second);
    }
    fclose(in);
    return 0;
}
