#include "app.h"
#include "system.h"

int main(int argc, char** argv)
{
    zelklog::sys::prepareConsole();
    zelklog::sys::selectLogLocale();
    return zelklog::runTool(zelklog::sys::utf8Arguments(argc, argv));
}
