#pragma once

#include <juce_core/juce_core.h>

/** The small private files of the account services, read and written as
    byte blocks. New files get the mode 0600. */

/** With replace, the data becomes the file's whole content in one step (a
    new file written, flushed and renamed over the old one): a failure leaves
    the old content and says why (the system's text, or "Error writing
    file: " and the path). Without, the data is appended and flushed. The
    folder is not created. */
juce::Result writeMemoryBlockToFile (const juce::File& file, const juce::MemoryBlock& data, bool replace);

/** The whole file (a regular file of at most maxBytes; larger ones, and
    anything but a regular file, read as empty); empty when missing. */
void readFileToMemoryBlock (const juce::File& file, juce::MemoryBlock& destination, juce::int64 maxBytes = 0x7fffffff);

/** The bytes up to the first zero byte, taken as UTF-8; empty when they are
    not valid UTF-8. */
juce::String memoryBlockToString (const juce::MemoryBlock& bytes);

/** The text's UTF-8 bytes, without a terminator. */
void stringToMemoryBlock (const juce::String& text, juce::MemoryBlock& destination);
