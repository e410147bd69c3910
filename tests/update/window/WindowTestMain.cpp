// The window tests run on Qt's offscreen platform with the application object of the window,
// made once for the whole program.

#include "update/window/UpdateApplication.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    update::window::UpdateApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
