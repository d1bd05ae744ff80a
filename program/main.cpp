#include "app/ProductInfo.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", productBuildVersion().toUtf8().constData());
        return 0;
    }
    return -1;
}
