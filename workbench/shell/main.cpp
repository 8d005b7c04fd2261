// The workbench program. Until the shell is built it only says so.
#include <cstdio>

int main()
{
    std::puts("Sonadrix 2: the workbench shell is not built yet.");
    return 0;
}
