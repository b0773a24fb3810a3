#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>
#include <string>
#include <vector>

struct SharelanePresetChild
{
    std::string id;
    std::string name;
    std::string entity_type;
};

/** A preset entity of the sharing service. */
struct SharelanePreset
{
    std::string id;
    std::string name;
    std::string entity_type;
    std::int32_t download_count = 0;
    std::int32_t like_count = 0;
    juce::var entity_metadata;
    std::string user_name;
    std::string user_type;
    std::int32_t user_checkmark = 0;
    std::string created_at;
    bool liked = false;
    bool downloaded = false;
    bool belongs = false;
    bool bookmarked = false;
    std::string image;
    std::string image_url;
    std::vector<SharelanePresetChild> children_presets;
};

/** Fills the preset from one JSON object of an answer; values of another
    kind are converted as juce::var converts them. Always succeeds. */
juce::Result readSharelanePreset (const juce::DynamicObject& source, SharelanePreset& target);
