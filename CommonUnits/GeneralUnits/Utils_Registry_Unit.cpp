#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"

#include "platform/framework/Dialogs.h"

#include <map>
#include <utility>

namespace {

// The values this session could not write to their store, by root and upper-case name: the
// session goes on with them (reads see them) although the next start will not.
std::map<std::pair<HKEY, String>, String>& UnkeptValues()
{
    static std::map<std::pair<HKEY, String>, String> values;
    return values;
}

bool& UnkeptSettingsTold()
{
    static bool told = false;
    return told;
}

const String* UnkeptValue(HKEY root, const String& name)
{
    const auto found = UnkeptValues().find({root, UpperCase(name)});
    return found == UnkeptValues().end() ? nullptr : &found->second;
}

} // namespace

void WriteRegistryString(HKEY root, const String& name, const String& text)
{
    TRegistry reg;
    reg.SetRootKey(root);
    try {
        if (!reg.OpenKey(REGISTRY_PRODUCT_KEY, true)) {
            ERegistryException e("Failed to set data for '" + name + "'");
            e.Problem = reg.Problem();
            throw e;
        }
        reg.WriteString(name, text);
        reg.CloseKey();
        UnkeptValues().erase({root, UpperCase(name)});
    } catch (const ERegistryException& e) {
        // A settings folder that is full or cannot be written never stops the program: it goes
        // on with the value for this session and says once which file could not be written.
        UnkeptValues()[{root, UpperCase(name)}] = text;
        if (!UnkeptSettingsTold()) {
            UnkeptSettingsTold() = true;
            const String problem = e.Problem.empty() ? e.Message() : e.Problem;
            MessageDlg("Your settings could not be saved.\r" + problem +
                           "\r\rThe program goes on; settings changed now last until it ends.",
                       mtWarning, {mbOK}, 0);
        }
    }
}

bool RegistryValueExists(HKEY root, const String& name)
{
    if (UnkeptValue(root, name))
        return true;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(REGISTRY_PRODUCT_KEY))
        return false;
    const bool exists = reg.ValueExists(name);
    reg.CloseKey();
    return exists;
}

String ReadRegistryString(HKEY root, const String& name)
{
    if (const String* unkept = UnkeptValue(root, name))
        return *unkept;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(REGISTRY_PRODUCT_KEY))
        MessageDlg(REGISTRY_PRODUCT_KEY + " key not there", mtError, {mbOK}, 0);
    if (!reg.ValueExists(name))
        MessageDlg("Key " + name + " not there", mtError, {mbOK}, 0);
    const String value = reg.ReadString(name);
    reg.CloseKey();
    return value;
}

bool SettingsWriteFailureTold()
{
    return UnkeptSettingsTold();
}

void ForgetUnkeptRegistryValues()
{
    UnkeptValues().clear();
    UnkeptSettingsTold() = false;
}
