// What the standalone program's online checks do beside the program, through
// the product's own code and files (the private folder below the user
// application data folder, with the FERROX_* folder overrides):
//   ferrox_online_check_tool sign-in <account service address> <e-mail>
//       signs the account in and stores it; the password is the first line
//       of standard input
//   ferrox_online_check_tool report-rows
//       opens the usage database with the user's key and prints each row of
//       "report": state, sample rate, samples, microseconds, instance, e-mail
//       and pack, separated by tabs
#include "online/services/account/AccountManager.h"
#include "online/services/account/AccountServiceClient.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/storage/ReportTable.h"

#include <exception>
#include <iostream>
#include <string>

namespace
{
int signIn (const char* address, const char* email)
{
    std::string password;
    std::getline (std::cin, password);

    const auto folder = getPrivateProductFolder();
    if (const auto prepared = preparePrivateFolder (folder); prepared.failed())
    {
        std::cerr << prepared.getErrorMessage() << "\n";
        return 1;
    }
    const auto file = folder.getChildFile (".account");
    AccountManager account (file, std::make_unique<HttpAccountServiceClient> (address));
    bool verified = false;
    const auto result = account.sendAuthenticateRequest (
        juce::String::fromUTF8 (email), juce::String::fromUTF8 (password.c_str()), false, verified);
    if (result.failed() || !file.existsAsFile())
    {
        std::cerr << "sign-in failed: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}

int printReportRows()
{
    const auto file = getPrivateProductFolder().getChildFile (".dbsl");
    if (!file.existsAsFile())
    {
        std::cerr << "no database\n";
        return 1;
    }
    auto database = DbStorage::create (file.getFullPathName().toStdString());
    database->open();
    const DbStorage::Access access (*database);
    for (const auto& row : ReportTable::selectAll (*access))
        std::cout << row.mEntryState << '\t' << row.mSamplerate << '\t' << row.mTotalNumSamples << '\t'
                  << row.mTotalUsec << '\t' << row.mPluginInstanceId << '\t' << row.mUserEmail << '\t' << row.mPackName
                  << '\n';
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try
    {
        if (command == "sign-in" && argc == 4)
            return signIn (argv[2], argv[3]);
        if (command == "report-rows" && argc == 2)
            return printReportRows();
    }
    catch (const std::exception& e)
    {
        std::cerr << command << ": " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: ferrox_online_check_tool sign-in <account service address> <e-mail> | report-rows\n";
    return 2;
}
