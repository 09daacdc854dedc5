#pragma once

#include <wx/dynarray.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

class wxOutputStream;

// The content of a report or a reply, as plain values: an elite record
// followed by the best tour. The same records Naj::save and Perm::save write,
// so a payload encoded here loads into Naj and Perm and the other way round.
struct Payload {
    struct Candidate {
        wxArrayInt tour;               // the cities 1..Cities()-1 in visiting order
        int tabuLen = 0;               // the most tours its tabu list keeps
        std::vector<wxArrayInt> tabu;  // its tabu list, oldest first
    };

    int capacity = 0;                   // the elite list's capacity
    std::vector<Candidate> candidates;  // in list order, cheapest first
    wxArrayInt best;                    // the best tour
};

// The most a received length, capacity or count may say. Far above anything a
// search uses; it keeps a wrong number from being taken as a plan.
constexpr int kMostInRecord = 1000000;

// True when tour holds exactly the cities 1..Cities()-1 of the installed matrix, each once;
// otherwise what says why. The one check of a tour: received payloads, and the coordinator's
// own tours, pass through it.
bool CheckTour(const wxArrayInt& tour, wxString& what);
bool IsTour(const wxArrayInt& tour);

// Reads and checks a whole payload. Accepted only when every record is whole,
// every tour is a permutation of 1..Cities()-1, every length, capacity and count lies
// in 0..kMostInRecord and no byte is left over after the best tour. On refusal
// error says what was wrong and where, and out is unspecified. Storage grows
// with the bytes read, never with the numbers claimed.
bool DecodePayload(const char* bytes, size_t len, Payload& out, wxString& error);
// The same checks, with the same words on refusal, keeping nothing.
bool CheckPayload(const char* bytes, size_t len, wxString& error);

// Writes the payload's records: what DecodePayload reads back.
void EncodePayload(const Payload& payload, wxOutputStream& out);
