#pragma once

#include "online/services/client/SharelanePluginInterface.h"

#include <nlohmann/json.hpp>
#include <string>

/** A preset record of the sharing service: the JSON document of one preset
    file, whose "name", "userId", "userName" and "IdFromSL" members it reads
    and writes; every other member travels unchanged. One thread at a time. */
class LumivexProgram : public SharelanePluginInterface::ProgramInterface
{
public:
    /** Takes the document; gives it "name" "Untitled" when it has none and
        stamps the user signed in on this machine as "userId" and
        "userName". A document that is neither an object nor null throws the
        JSON library's type error. */
    explicit LumivexProgram (nlohmann::json document);

    /** The member's text; empty when it is missing or not a text. */
    std::string getUserId() const override;
    void setUserId (const std::string& userId, bool impersonated) override;
    std::string getUserName() const override;
    void setUserName (const std::string& userName) override;
    std::string getIdFromSL() const override;
    void setIdFromSL (const std::string& id) override;

    nlohmann::json data;

private:
    std::string getText (const char* key) const;
};

/** The user id of the background services' session (UTF-8). */
std::string getAutoLoginSessionUserIdText();

/** The service user name to show: the interactive session's, else the
    background session's, skipping an empty one or one holding "#"; empty
    when neither qualifies. */
std::string getSessionUserName();
