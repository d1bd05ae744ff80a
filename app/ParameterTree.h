#pragma once

// Items of the parameter tree exchanged with the host (a Boost property tree,
// INFO text): each option is a child "z" holding "v" (the value), "n" (the key
// code as key text), "t" (the type code as key text) and "f" (0). Key text is
// "0x" and eight upper-case hexadecimal digits; four-character texts are read
// too. Texts that may hold any characters travel as "base64:<Base64 of UTF-8>".

#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

// A four-character text packs into a code (first character most significant);
// "0x<hex>" gives the number; anything else 0.
uint32_t keyFromString(const std::string& key);
// "0x%08lX".
std::string keyToString(uint32_t code);

void putDescriptorItem(boost::property_tree::ptree& tree, uint32_t keyCode, uint32_t typeCode,
                       boost::property_tree::ptree& item);
void putDescriptorInteger(boost::property_tree::ptree& tree, uint32_t keyCode, int value);
void putDescriptorBoolean(boost::property_tree::ptree& tree, uint32_t keyCode, bool value);
void putDescriptorText(boost::property_tree::ptree& tree, uint32_t keyCode, const std::string& text);

// Reads a parameter tree from INFO text as Boost's read_info does, except
// that it refuses what text from outside must not do: "#include" and any
// other directive (read_info would open the file the text names) and trees
// nested deeper than maxDepth (their recursive copy and destruction would
// overflow the stack). Failures throw boost::property_tree::info_parser_error;
// `tree` is then left empty.
void readParameterTree(std::istream& in, boost::property_tree::ptree& tree, int maxDepth = 64);
// Empties a tree of any depth without recursion.
void clearParameterTree(boost::property_tree::ptree& tree);

// Writes "base64:<...>" of the text's UTF-8 bytes, zero-terminated, into a
// field of fieldSize bytes. A text whose form does not fit is refused with
// std::length_error and the field is left unchanged.
void toBase64Value(char* field, const QString& text, int fieldSize);
// Whether toBase64Value takes the text for a field of fieldSize bytes.
bool fitsBase64Value(const QString& text, int fieldSize);
// The most bytes of UTF-8 whose value text fits a field of fieldSize bytes.
int base64ValueCapacity(int fieldSize);
// The text of a value: empty for an empty text, the decoded UTF-8 of a
// "base64:" text, else the text itself as UTF-8 (length -1: up to the zero byte).
// Both ways UTF-8 keeps every byte as file names do (FileNameCodec.h): a
// picture's path that is no UTF-8 ("caf\xe9.jpg") opens and is stored back
// as the bytes the host gave.
QString fromBase64Value(const char* text, int length);
