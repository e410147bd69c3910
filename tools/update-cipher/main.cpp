// update-cipher: enciphers and deciphers the credentials of the product's system users.

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "platform/text/Text.h"
#include "tools/update-cipher/CipherCommand.h"
#include "update/connect/ShiftCipher.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace platform::cli;
    const std::string program = "update-cipher";
    return runTool(program, [&] {
        std::string result;
        try {
            result = tools::cipher::runCipherCommand(
                std::vector<std::string>(argv + 1, argv + argc),
                [&](const std::string& note) { reportError(program, note); });
        } catch (const platform::text::TextError& e) {
            throw InputError(e.what());
        } catch (const update::connect::ShiftKeyTableError& e) {
            // The site's key table file cannot be read or holds no usable table.
            throw InputError(e.what());
        }
        writeStandardOutput(result);
        return kExitSuccess;
    });
}
