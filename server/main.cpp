#include <cstdio>

int main()
{
    std::fputs("tarvo-server: not built yet\n", stderr);
    return 1;
}
