// Usage reports and popular packs, preset and folder uploads, user info and
// profile picture.
#include "core/Utf8.h"
#include "framework/transport/AnswerJson.h"
#include "online/services/client/ServiceJson.h"
#include "online/services/client/SharelaneClient.h"

namespace
{
juce::URL::InputStreamOptions optionsInAddress (std::int32_t* status, const juce::String& command = {})
{
    auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withStatusCode (status);
    return command.isEmpty() ? options : options.withHttpRequestCmd (command);
}

juce::URL::InputStreamOptions optionsInBody (std::int32_t* status, const juce::String& command)
{
    return juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
        .withHttpRequestCmd (command)
        .withStatusCode (status);
}

const char* flagText (const std::optional<bool>& flag)
{
    return flag.value_or (false) ? "true" : "false";
}

std::string text (const juce::var& v)
{
    return v.toString().toStdString();
}

const char* const octetStream = "application/octet-stream";
} // namespace

juce::Result SharelaneClient::postUsageReport (
    const juce::Array<UsageReportEntry>& entries, std::int32_t* statusCode) const
{
    juce::Array<juce::var> reports;
    for (const auto& entry : entries)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("product_type", settings.productTypeId);
        object->setProperty ("pack_name", entry.pack_name);
        object->setProperty ("total_usec", (int) entry.total_usec);
        object->setProperty ("initial_tstamp", (juce::int64) entry.initial_tstamp);
        object->setProperty ("last_call_tstamp", (juce::int64) entry.last_call_tstamp);
        reports.add (juce::var (object));
    }
    const auto url = endpoint (usageReportsEndpoint).withPOSTData (ServiceJson::write (reports));
    juce::var ignored;
    return performRequest (url, optionsInAddress (statusCode), &ignored, autoLoginSession);
}

juce::Result SharelaneClient::getPopularPacks (PopularPacksResponse& response) const
{
    const auto url = endpoint (usageReportsEndpoint)
                         .getChildURL ("popular")
                         .withParameter ("product_type", settings.productTypeId);
    juce::var json;
    if (auto result = performRequest (url, optionsInAddress (&response.statusCode), &json, autoLoginSession);
        result.failed())
        return result;
    if (!ServiceJson::toNlohmann (json, response.packs))
        return juce::Result::fail (invalidResponseMessage);
    return juce::Result::ok();
}

//==============================================================================
juce::Result SharelaneClient::sendPresetForm (
    const PostPresetRequest& request, const char* command, std::int32_t* statusCode) const
{
    auto url = endpoint (presetsEndpoint)
                   .withParameter ("product_type", settings.productTypeId)
                   .withParameter ("entity_type", request.entity_type)
                   .withParameter ("name", request.name)
                   .withParameter ("hidden", flagText (request.hidden))
                   .withParameter ("entity_metadata", ServiceJson::write (request.entity_metadata));
    if (request.impersonate_user_id.has_value())
        url = url.withParameter (
            "impersonate_user_id", Ferrox::Utf8::toJuceStringRepaired (*request.impersonate_user_id));
    if (request.preset_folder_id.isNotEmpty())
        url = url.withParameter ("preset_folder_id", request.preset_folder_id);
    url = url.withDataToUpload ("preset_file", request.file_name, request.file_data, octetStream);
    return performRequest (url, optionsInBody (statusCode, command), nullptr, interactiveSession);
}

juce::Result SharelaneClient::uploadPreset (const PostPresetRequest& request, std::int32_t* statusCode) const
{
    return sendPresetForm (request, "POST", statusCode);
}

juce::Result SharelaneClient::overwritePreset (const PostPresetRequest& request, std::int32_t* statusCode) const
{
    return sendPresetForm (request, "PUT", statusCode);
}

juce::Result SharelaneClient::uploadPresetFolder (
    const PostPresetFolderRequest& request, std::int32_t* statusCode) const
{
    auto url = endpoint (presetFoldersOneShotEndpoint)
                   .withParameter ("product_type", settings.productTypeId)
                   .withParameter ("name", request.name)
                   .withParameter ("hidden", flagText (request.hidden))
                   .withParameter ("entity_metadata", ServiceJson::write (request.entity_metadata));
    if (request.impersonate_user_id.has_value())
        url = url.withParameter (
            "impersonate_user_id", Ferrox::Utf8::toJuceStringRepaired (*request.impersonate_user_id));

    juce::Array<juce::var> presets;
    for (int i = 0; i < request.presets.size(); ++i)
    {
        const auto& entry = request.presets.getReference (i);
        const auto partName = "fpn_" + juce::String (i);
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", entry.name);
        object->setProperty ("entity_type", entry.entity_type);
        object->setProperty ("entity_metadata", entry.entity_metadata);
        object->setProperty ("file_parameter_name", partName);
        presets.add (juce::var (object));
        url = url.withDataToUpload (partName, entry.file_name, entry.file_data, octetStream);
    }
    // Plain fields go before every file part, so "presets" precedes fpn_0.
    url = url.withParameter ("presets", ServiceJson::write (presets));
    return performRequest (url, optionsInBody (statusCode, "POST"), nullptr, interactiveSession);
}

//==============================================================================
juce::Result SharelaneClient::getUserInfo (UserInfoResponse& response) const
{
    juce::var json;
    if (auto result = performRequest (
            endpoint (userInfoEndpoint), optionsInAddress (&response.statusCode), &json, interactiveSession);
        result.failed())
        return result;
    // An answer that is not an object is refused rather than read as an
    // empty profile.
    const auto* object = json.getDynamicObject();
    if (object == nullptr)
        return juce::Result::fail (invalidResponseMessage);

    auto& info = response.userInfo;
    info.name = text (object->getProperty ("name"));
    info.user_type = text (object->getProperty ("user_type"));
    info.user_checkmark = AnswerJson::toInt (object->getProperty ("user_checkmark"));
    info.num_followers = AnswerJson::toInt (object->getProperty ("num_followers"));
    info.num_followees = AnswerJson::toInt (object->getProperty ("num_followees"));
    info.image = text (object->getProperty ("image"));
    info.bio = text (object->getProperty ("bio"));
    info.image_url = text (object->getProperty ("image_url"));
    if (const auto& following = object->getProperty ("is_following"); following.isBool())
        info.is_following = (bool) following;
    return juce::Result::ok();
}

juce::Result SharelaneClient::uploadProfilePicture (const ProfileUpdateRequest& request, std::int32_t* statusCode) const
{
    auto url
        = endpoint (userInfoEndpoint).withDataToUpload ("placeholder", "placeholder", juce::MemoryBlock(), octetStream);
    if (request.bio.has_value())
        url = url.withParameter ("bio", *request.bio);
    if (request.profile_pic.has_value())
        url = url.withDataToUpload ("profile_pic", "profile_pic", *request.profile_pic, octetStream);
    return performRequest (url, optionsInBody (statusCode, "POST"), nullptr, interactiveSession);
}
