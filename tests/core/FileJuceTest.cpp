/*
 * Checks that toJuceFile keeps a space and a two-byte UTF-8 letter intact in both path and file
 * name.
 */
#include "core/File.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (File, HandsItsPathToJuce)
{
    const Ferrox::File file ("/tmp/a b/\xc3\xa9.bank");
    EXPECT_EQ (file.toJuceFile().getFullPathName(), juce::String (juce::CharPointer_UTF8 ("/tmp/a b/\xc3\xa9.bank")));
    EXPECT_EQ (file.toJuceFile().getFileName(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9.bank")));
}
