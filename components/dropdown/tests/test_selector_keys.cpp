#include "components/dropdown/PlusPickerParts.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The pickers' shared key handling before their pop-up was ever made (no selector yet): the keys
// that step the picker's own item do so through its routines; the list keys and typed characters
// do nothing and touch no selector, open or closed.
TEST(SelectorKeys, WithoutASelectorOnlyThePickersOwnStepsAreTaken)
{
    TForm* form = New<TForm>(nullptr);
    // the type-ahead goes before the form that owns its timer, as in a picker
    auto typeAheadOwned = std::make_unique<TTypeAhead>(form);
    TTypeAhead& typeAhead = *typeAheadOwned;
    std::string done;
    TSelectorKeys keys;
    keys.count = 5;
    keys.rowStep = 3;
    keys.typeAhead = &typeAhead;
    keys.reload = [&] { done += "reload "; };
    keys.selectInList = [&](int v) { done += "list " + std::to_string(v) + " "; };
    keys.internal = [&](const std::function<void()>& change) { change(); };
    keys.closedFirst = [&] { done += "first "; };
    keys.closedLast = [&] { done += "last "; };
    keys.closedStep = [&](int delta) { done += "step " + std::to_string(delta) + " "; };
    const struct {
        bool open;
        WORD key;
        const char* done;
        bool moved;
    } cases[] = {
        {false, VK_HOME, "first ", false},  {false, VK_END, "last ", false},  {false, VK_UP, "step -1 ", false},
        {false, VK_DOWN, "step 1 ", false}, {false, VK_NEXT, "", false},       {false, VK_LEFT, "", false},
        {false, 'A', "", false},            {true, VK_HOME, "", false},        {true, VK_DOWN, "", false},
        {true, VK_PRIOR, "", false},        {true, 'b', "", false},
    };
    for (const auto& c : cases) {
        done.clear();
        keys.open = c.open;
        EXPECT_EQ(HandleSelectorKey(c.key, keys), c.moved) << c.key << (c.open ? " open" : " closed");
        EXPECT_EQ(done, c.done) << c.key << (c.open ? " open" : " closed");
    }
    EXPECT_EQ(typeAhead.Text(), "");
    typeAheadOwned.reset();
    delete form;
}

} // namespace
