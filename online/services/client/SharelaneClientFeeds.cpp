// Announcements, downloadable packs, product data and configuration sync.
#include "core/Utf8.h"
#include "framework/transport/AnswerJson.h"
#include "online/services/client/ServiceJson.h"
#include "online/services/client/SharelaneClient.h"

#include <cmath>

namespace
{
std::string text (const juce::var& v)
{
    return v.toString().toStdString();
}

juce::URL::InputStreamOptions optionsInAddress (std::int32_t* status, const juce::String& command = {})
{
    auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withStatusCode (status);
    return command.isEmpty() ? options : options.withHttpRequestCmd (command);
}

/** A JSON number as a signed 64-bit integer, a fraction cut toward zero;
    false for any other kind or a value out of range. */
bool readInteger (const nlohmann::json& value, std::int64_t& result)
{
    if (value.is_number_integer())
    {
        result = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float())
    {
        const double d = std::trunc (value.get<double>());
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return false;
        result = static_cast<std::int64_t> (d);
        return true;
    }
    return false;
}
} // namespace

juce::Result SharelaneClient::fetchArray (
    const juce::URL& url, const juce::URL::InputStreamOptions& options, juce::var& json) const
{
    if (auto result = performRequest (url, options, &json, autoLoginSession); result.failed())
        return result;
    return json.isArray() ? juce::Result::ok() : juce::Result::fail (invalidResponseMessage);
}

const std::unordered_map<std::string, std::int32_t>& notificationTypeByName()
{
    static const std::unordered_map<std::string, std::int32_t> table { { "lumivex_pack", 0 },
        { "downloadable_pack", 1 } };
    return table;
}

juce::Result SharelaneClient::getUserAnnouncements (UserAnnouncementsResponse& response) const
{
    const auto url = endpoint (userAnnouncementsEndpoint).withParameter ("product_type", settings.productTypeId);
    juce::var json;
    if (auto result = fetchArray (url, optionsInAddress (&response.statusCode), json); result.failed())
        return result;
    for (const auto& element : *json.getArray())
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            return juce::Result::fail (invalidResponseMessage);
        const auto get = [object] (const char* key) { return object->getProperty (key); };

        UserAnnouncement record;
        const auto& types = notificationTypeByName();
        const auto type = types.find (text (get ("notification_type")));
        if (type == types.end())
            return juce::Result::fail ("Invalid notification type in response");
        record.id = text (get ("id"));
        record.title = text (get ("title"));
        record.description = text (get ("description"));
        record.release_date = text (get ("release_date"));
        record.image = text (get ("image"));
        record.image_url = text (get ("image_url"));
        record.notification_type = type->second;
        record.seen = (bool) get ("seen");

        if (record.notification_type == 1)
        {
            record.version = AnswerJson::toInt (get ("version"));
            nlohmann::json metadata;
            if (!ServiceJson::toNlohmann (get ("entity_metadata"), metadata))
                return juce::Result::fail (invalidResponseMessage);
            record.entity_metadata = std::move (metadata);
            record.filename_in_bucket = text (get ("filename_in_bucket"));
        }
        else
        {
            const auto* preset = get ("preset").getDynamicObject();
            if (preset == nullptr)
                return juce::Result::fail (invalidResponseMessage);
            record.preset = SharelanePreset();
            if (auto read = readSharelanePreset (*preset, *record.preset); read.failed())
                return read;
        }
        response.announcements.push_back (std::move (record));
    }
    return juce::Result::ok();
}

juce::Result SharelaneClient::markNotificationsSeen (
    const std::vector<SeenNotification>& entries, std::int32_t* statusCode) const
{
    auto body = nlohmann::json::array();
    for (const auto& entry : entries)
    {
        nlohmann::json object { { "id", entry.id } };
        for (const auto& [name, code] : notificationTypeByName())
            if (code == entry.notification_type)
                object["notification_type"] = name;
        body.push_back (std::move (object));
    }
    std::string serialised;
    if (!ServiceJson::dumpCompact (body, serialised))
        return juce::Result::fail (invalidResponseMessage);

    const auto url = endpoint (userAnnouncementsEndpoint)
                         .getChildURL ("seen")
                         .withPOSTData (Ferrox::Utf8::toJuceStringRepaired (serialised));
    return performRequest (url, optionsInAddress (statusCode, "POST"), nullptr, autoLoginSession);
}

//==============================================================================
juce::Result SharelaneClient::getDownloadablePacks (DownloadablePacksResponse& response) const
{
    const auto url = endpoint (downloadablePacksEndpoint).withParameter ("product_type", settings.productTypeId);
    juce::var json;
    if (auto result = fetchArray (url, optionsInAddress (&response.statusCode), json); result.failed())
        return result;
    for (const auto& element : *json.getArray())
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            return juce::Result::fail (invalidResponseMessage);
        const auto get = [object] (const char* key) { return object->getProperty (key); };

        DownloadablePack pack;
        pack.id = text (get ("id"));
        pack.title = text (get ("title"));
        pack.description = text (get ("description"));
        pack.image = text (get ("image"));
        pack.image_url = text (get ("image_url"));
        pack.release_date = text (get ("release_date"));
        pack.version = AnswerJson::toInt (get ("version"));
        if (!ServiceJson::toNlohmann (get ("entity_metadata"), pack.entity_metadata))
            return juce::Result::fail (invalidResponseMessage);
        pack.filename_in_bucket = text (get ("_filename_in_bucket"));
        response.packs.push_back (std::move (pack));
    }
    return juce::Result::ok();
}

juce::Result SharelaneClient::getProductDataBroadcast (
    const std::string& namespaceName, ProductDataResponse& response) const
{
    const auto url = endpoint (productDataBroadcastEndpoint)
                         .withParameter ("product_type", settings.productTypeId)
                         .withParameter ("namespace", Ferrox::Utf8::toJuceStringRepaired (namespaceName));
    juce::var json;
    if (auto result = performRequest (url, optionsInAddress (&response.statusCode, "GET"), &json, autoLoginSession);
        result.failed())
        return result;

    nlohmann::json object;
    if (!ServiceJson::toNlohmann (json, object))
        return juce::Result::fail (invalidResponseMessage);
    if (object.is_null())
        object = nlohmann::json::object();
    if (!object.is_object())
        return juce::Result::fail (invalidResponseMessage);
    object["_namespace"] = object.contains ("namespace") ? object["namespace"] : nlohmann::json();
    object.erase ("namespace");

    ProductDataNamespace data;
    std::int64_t expiry = 0;
    if (!object.contains ("last_modified") || !readInteger (object["last_modified"], data.last_modified))
        return juce::Result::fail (invalidResponseMessage);
    if (!object.contains ("expire_in_seconds"))
        return juce::Result::fail (invalidResponseMessage);
    if (const auto& e = object["expire_in_seconds"]; e.is_boolean())
        expiry = e.get<bool>() ? 1 : 0;
    else if (!readInteger (e, expiry))
        return juce::Result::fail (invalidResponseMessage);
    data.expire_in_seconds = static_cast<std::int32_t> (expiry);
    if (!object["_namespace"].is_string() || !object.contains ("value"))
        return juce::Result::fail (invalidResponseMessage);
    data.namespace_name = object["_namespace"].get<std::string>();
    data.value = object["value"];
    response.data = std::move (data);
    return juce::Result::ok();
}

juce::Result SharelaneClient::getAssistantBroadcastData (ProductDataResponse& response) const
{
    return getProductDataBroadcast ("assistant", response);
}

//==============================================================================
juce::Result SharelaneClient::syncConfigNamespaces (
    const juce::Array<ConfigNamespace>& namespaces, ConfigSyncResponse& response) const
{
    auto body = nlohmann::json::array();
    for (const auto& ns : namespaces)
        body.push_back ({ { "name", ns.mNamespace }, { "items", configItemsToJson (ns.mItems) } });
    std::string serialised;
    if (!ServiceJson::dumpCompact (body, serialised))
        return juce::Result::fail (invalidResponseMessage);

    const auto url = endpoint (userConfigSyncEndpoint).withPOSTData (Ferrox::Utf8::toJuceStringRepaired (serialised));
    juce::var json;
    if (auto result = fetchArray (url, optionsInAddress (&response.statusCode, "POST"), json); result.failed())
        return result;
    for (const auto& element : *json.getArray())
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            return juce::Result::fail (invalidResponseMessage);
        ConfigNamespace ns;
        ns.setUserId (autoLoginSession.getUserId().toStdString());
        ns.setNamespace (text (object->getProperty ("name")));
        nlohmann::json items;
        if (!ServiceJson::toNlohmann (object->getProperty ("items"), items) || !configItemsFromJson (items, ns.mItems))
            return juce::Result::fail (invalidResponseMessage);
        response.namespaces.add (std::move (ns));
    }
    return juce::Result::ok();
}
