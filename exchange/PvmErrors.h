#pragma once

#include <string>

// Every PVM error text of the project, in one place: the worker and the coordinator tell the same
// code in the same words. Callers need not see pvm3.h.

// One phrase saying what a negative PVM status means; "PVM error N" for a code without a text.
std::string PvmErrorText(int status);

// The same for the status pvm_addhosts gives a host: there the codes say why a host could not
// join, which the general texts put too vaguely.
std::string PvmAddHostErrorText(int status);
