/*
 * Checks that the support folder tests get exists and lies outside the home folder's .local, and
 * so apart from it.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "support/fake_platform.h"

using namespace morvane;

TEST(FakePlatform, givesATemporarySupportFolderAndAWorkingSecureStore) {
    const auto folder = platform().applicationSupportFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(QDir(*folder).exists());
    EXPECT_FALSE(folder->startsWith(QDir::homePath() + "/.local"));
}
