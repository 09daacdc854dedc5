// placeholder: the transport lands with the exchange
#include "exchange/wxPVM.h"
