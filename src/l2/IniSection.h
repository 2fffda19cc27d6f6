#pragma once

#include <map>
#include <string>
#include <string_view>

// The keys of one section of an INI file, as a site writes them by hand or QSettings writes
// them, each value read as its whole text: a value is everything after the '=' with the blanks
// around it removed, commas and semicolons included (QSettings would make a list of
// "Ru5e,geheim" and cut "a;b" at the semicolon); a value in double quotes is the text between
// them, where \" is a quote, \\ a backslash and \n, \r, \t, \xHH what QSettings writes for
// them. Lines starting with ';' or '#' are comments.
struct IniSection
{
    std::map<std::string, std::string> values;
    // Keys whose value could not be read, with why (an unclosed quote, an unknown escape).
    std::map<std::string, std::string> unreadable;

    static IniSection parse(std::string_view fileText, std::string_view section);
};
