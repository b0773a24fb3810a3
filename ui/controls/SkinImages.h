#pragma once

#include "models/common/ModelCatalogue.h"

#include <cstdint>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>

/** Skin images by file name: the entries of a model's resource archive
    (named after the model's display name) and of the common archive
    "Commons". A missing archive or entry gives a null image, never an error.
    A picture is read from its archive when it is first drawn, not when it is
    asked for (only its header is read then), and decoded once: the same
    bytes under several names share their pixels. Any thread may ask. */
juce::Image getModelImage (const juce::String& fileName, Corvex::Model::Value model);
juce::Image getCommonsImage (const juce::String& fileName);

/** Lets go of the pictures kept for later requests, when the last instance
    of the plug-in ends; images still held elsewhere stay valid. */
void releaseSkinImages();

/** How many distinct pictures are decoded and kept. */
int getNumDecodedSkinImages();

/** Empty when the product's resources folder holds the common archive;
    otherwise that the resources were not found and where they were looked
    for. The first call that finds them missing also logs it, once per
    process. Loads nothing. Any thread. */
juce::String getMissingResourcesFolderMessage();

/** What the editor shows when the resources cannot be read: the text of
    getMissingResourcesFolderMessage, or, when the folder holds them but the
    archive library cannot be loaded, its name and why (its loading logs
    that). Empty when they can be read. Loads the archive library when
    nothing has. Any thread. */
juce::String getMissingResourcesMessage();

/** A new drawable (owned by the caller) showing getCommonsImage of the name. */
juce::DrawableImage* createCommonsDrawable (const juce::String& fileName);

/** The drawable of a source file of the embedded resource table, built on
    the first request and kept until the process ends; null for a name the
    table does not hold. Message thread only. */
juce::Drawable* getEmbeddedDrawable (const std::string& fileName);

/** The bytes of the embedded resource whose identifier hashes like this one
    (h = h x 31 + each byte taken as signed); null and a length of 0 for a
    null or empty identifier or one that matches no entry. */
const char* getEmbeddedResource (const char* identifier, int& length);

/** The hash that identifies an embedded resource (an empty text gives 0). */
std::uint32_t getEmbeddedResourceHash (const char* identifier) noexcept;

/** The scale by 0.5 on both axes. */
const juce::AffineTransform& getHalfScaleTransform();
