#include "online/services/client/SharelanePreset.h"

#include "framework/transport/AnswerJson.h"

namespace
{
std::string text (const juce::var& v)
{
    return v.isVoid() ? std::string() : v.toString().toStdString();
}
} // namespace

juce::Result readSharelanePreset (const juce::DynamicObject& source, SharelanePreset& target)
{
    const auto get = [&] (const char* key) { return source.getProperty (key); };

    target.id = text (get ("id"));
    target.name = text (get ("name"));
    target.entity_type = text (get ("entity_type"));
    target.download_count = AnswerJson::toInt (get ("download_count"));
    target.like_count = AnswerJson::toInt (get ("like_count"));
    target.entity_metadata = get ("entity_metadata");
    target.user_name = text (get ("user_name"));
    target.user_type = text (get ("user_type"));
    target.user_checkmark = AnswerJson::toInt (get ("user_checkmark"));
    target.created_at = text (get ("created_at"));
    target.liked = (bool) get ("liked");
    target.bookmarked = (bool) get ("bookmarked");
    target.downloaded = (bool) get ("downloaded");
    target.belongs = (bool) get ("belongs");
    target.image = text (get ("image"));
    target.image_url = text (get ("image_url"));

    if (!source.hasProperty ("children_presets"))
        return juce::Result::ok();
    if (const auto* children = get ("children_presets").getArray())
        for (const auto& element : *children)
        {
            const auto* object = element.getDynamicObject();
            if (object == nullptr)
                continue;
            SharelanePresetChild child;
            child.name = text (object->getProperty ("name"));
            child.id = text (object->getProperty ("id"));
            child.entity_type = text (object->getProperty ("entity_type"));
            target.children_presets.push_back (std::move (child));
        }
    return juce::Result::ok();
}
