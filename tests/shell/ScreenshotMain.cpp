// shell_screenshot FILE.png: saves the X screen named by DISPLAY (a look at the workbench under Xvfb).
#include <cstdio>
#include <string>

namespace shelltest
{
bool saveScreenshot(const std::string& path);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: shell_screenshot FILE.png\n");
        return 2;
    }
    return shelltest::saveScreenshot(argv[1]) ? 0 : 1;
}
