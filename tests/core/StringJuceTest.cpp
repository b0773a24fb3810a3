/*
 * Takes a text of one-, two- and three-byte characters from JUCE to String and back, then checks
 * that a null String converts to empty.
 */
#include "core/String.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (StringJuce, ConvertsBothWays)
{
    const juce::String text (juce::CharPointer_UTF8 ("caf\xC3\xA9 \xE2\x82\xAC"));
    const Ferrox::String converted (text);
    EXPECT_EQ (converted.length(), 6);
    EXPECT_EQ (converted.toStdString(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ (converted.toJuceString(), text);
    EXPECT_TRUE (Ferrox::String().toJuceString().isEmpty());
}
