#include "cli/app.h"
#include "platform/system.h"

int main(int argc, char** argv)
{
    zelklog::platform::prepareConsole();
    zelklog::platform::selectLogLocale();
    return zelklog::runTool(zelklog::platform::utf8Arguments(argc, argv));
}
