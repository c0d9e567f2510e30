// What an open document remembers about the stamps placed since it was
// opened: the pictures (a picture stamp's annotation keeps only its kind, so
// the picture itself is kept here) and the stamps the user deleted, which stay
// in the open document, hidden, until it is written.
#pragma once

#include <map>
#include <set>
#include <string>

namespace velmo::pdf {

struct StampTables {
  std::map<std::string, std::string> pictures;            // stamp id -> Base64 picture
  std::map<std::string, std::string> signature_pictures;  // the same, "Signature" and "Initials" only
  std::set<std::string> hidden;                           // ids of deleted stamps
};

}  // namespace velmo::pdf
