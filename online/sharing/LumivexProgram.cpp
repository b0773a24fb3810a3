/*
 * Keeps a preset's identity directly in its JSON document, with no second copy in the accessors.
 * Construction first ensures an object with a name, then replaces any user id and user name the
 * document brought with the sessions' values; later setter calls replace those in turn.
 */
#include "online/sharing/LumivexProgram.h"

#include "online/services/client/SharelaneSession.h"

namespace
{
bool isShowableUserName (const std::string& name)
{
    return !name.empty() && name.find ('#') == std::string::npos;
}
} // namespace

std::string getAutoLoginSessionUserIdText()
{
    return autoLoginSession.getUserId().toStdString();
}

std::string getSessionUserName()
{
    const auto interactive = interactiveSession.getUserName().toStdString();
    const auto background = autoLoginSession.getUserName().toStdString();
    if (isShowableUserName (interactive))
        return interactive;
    if (isShowableUserName (background))
        return background;
    return {};
}

LumivexProgram::LumivexProgram (nlohmann::json document) : data (std::move (document))
{
    // Must precede the setters: a null document turns into an object at this assignment. A "name"
    // that is present stays, even if it is not a text.
    if (!data.is_object() || !data.contains ("name"))
        data["name"] = "Untitled";
    setUserId (getAutoLoginSessionUserIdText(), false);
    setUserName (getSessionUserName());
}

std::string LumivexProgram::getText (const char* key) const
{
    // Unlike operator[], find adds no member, and it gives end() when data is not an object.
    const auto found = data.find (key);
    if (found == data.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

std::string LumivexProgram::getUserId() const
{
    return getText ("userId");
}

// The flag is ignored: the id is stored alike for both values.
void LumivexProgram::setUserId (const std::string& userId, bool)
{
    data["userId"] = userId;
}

std::string LumivexProgram::getUserName() const
{
    return getText ("userName");
}

void LumivexProgram::setUserName (const std::string& userName)
{
    data["userName"] = userName;
}

std::string LumivexProgram::getIdFromSL() const
{
    return getText ("IdFromSL");
}

void LumivexProgram::setIdFromSL (const std::string& id)
{
    data["IdFromSL"] = id;
}
