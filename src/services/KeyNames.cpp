/*
 * Holds one fixed table of 56 keys, each given by its text name, a key code and an X keysym.
 * Lookups by any of the three scan the table in order and return the first match or nullptr. The
 * table is a namespace-scope constant, so the pointers handed out and the span from all() stay
 * valid for the program's life.
 */
#include "services/KeyNames.h"

#include <algorithm>
#include <array>

namespace {

// Keysym values are the X protocol's fixed numbers (Latin-1 for printable characters).
constexpr quint32 kXkReturn = 0xff0d;
constexpr quint32 kXkTab = 0xff09;
constexpr quint32 kXkBackSpace = 0xff08;
constexpr quint32 kXkEscape = 0xff1b;
constexpr quint32 kXkLeft = 0xff51;
constexpr quint32 kXkUp = 0xff52;
constexpr quint32 kXkRight = 0xff53;
constexpr quint32 kXkDown = 0xff54;

// A printable Latin-1 character's keysym equals its code point, so the character's value is used
// as is: 'a' gives 0x61.
constexpr quint32 latin1(char16_t character)
{
    return character;
}

// "Delete" is the key above Return that deletes backwards, hence BackSpace.
constexpr std::array<KeyName, 56> kKeys{{
    {u"A", 0, latin1(u'a')},   {u"B", 11, latin1(u'b')},  {u"C", 8, latin1(u'c')},
    {u"D", 2, latin1(u'd')},   {u"E", 14, latin1(u'e')},  {u"F", 3, latin1(u'f')},
    {u"G", 5, latin1(u'g')},   {u"H", 4, latin1(u'h')},   {u"I", 34, latin1(u'i')},
    {u"J", 38, latin1(u'j')},  {u"K", 40, latin1(u'k')},  {u"L", 37, latin1(u'l')},
    {u"M", 46, latin1(u'm')},  {u"N", 45, latin1(u'n')},  {u"O", 31, latin1(u'o')},
    {u"P", 35, latin1(u'p')},  {u"Q", 12, latin1(u'q')},  {u"R", 15, latin1(u'r')},
    {u"S", 1, latin1(u's')},   {u"T", 17, latin1(u't')},  {u"U", 32, latin1(u'u')},
    {u"V", 9, latin1(u'v')},   {u"W", 13, latin1(u'w')},  {u"X", 7, latin1(u'x')},
    {u"Y", 16, latin1(u'y')},  {u"Z", 6, latin1(u'z')},
    {u"1", 18, latin1(u'1')},  {u"2", 19, latin1(u'2')},  {u"3", 20, latin1(u'3')},
    {u"4", 21, latin1(u'4')},  {u"5", 23, latin1(u'5')},  {u"6", 22, latin1(u'6')},
    {u"7", 26, latin1(u'7')},  {u"8", 28, latin1(u'8')},  {u"9", 25, latin1(u'9')},
    {u"0", 29, latin1(u'0')},
    {u"Space", 49, latin1(u' ')},   {u"Return", 36, kXkReturn}, {u"Tab", 48, kXkTab},
    {u"Delete", 51, kXkBackSpace},  {u"Escape", 53, kXkEscape}, {u"Up", 126, kXkUp},
    {u"Down", 125, kXkDown},        {u"Left", 123, kXkLeft},    {u"Right", 124, kXkRight},
    {u"=", 24, latin1(u'=')},  {u"-", 27, latin1(u'-')},  {u"]", 30, latin1(u']')},
    {u"[", 33, latin1(u'[')},  {u"'", 39, latin1(u'\'')}, {u";", 41, latin1(u';')},
    {u"\\", 42, latin1(u'\\')}, {u",", 43, latin1(u',')}, {u"/", 44, latin1(u'/')},
    {u".", 47, latin1(u'.')},  {u"`", 50, latin1(u'`')},
}};

// A linear scan of the 56 entries; the first entry in table order that the predicate accepts is
// returned.
template <typename Predicate>
const KeyName *findIf(Predicate predicate)
{
    const auto found = std::find_if(kKeys.begin(), kKeys.end(), predicate);
    return found == kKeys.end() ? nullptr : &*found;
}

} // namespace

namespace KeyNames {

std::span<const KeyName> all()
{
    return kKeys;
}

// Case-insensitive, so "return" and "RETURN" both find the "Return" entry, whose name keeps the
// table's spelling.
const KeyName *find(QStringView name)
{
    return findIf([name](const KeyName &key) {
        return key.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Compares the key code exactly; a code missing from the table gives nullptr.
const KeyName *forKeyCode(quint16 keyCode)
{
    return findIf([keyCode](const KeyName &key) { return key.keyCode == keyCode; });
}

// Compares the keysym exactly, so a shifted symbol such as 'A' (0x41) finds nothing, as the table
// holds only the unshifted 'a'.
const KeyName *forKeysym(quint32 keysym)
{
    return findIf([keysym](const KeyName &key) { return key.keysym == keysym; });
}

} // namespace KeyNames
