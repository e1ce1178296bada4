#include "network/network_gateway.h"

NetworkGateway::~NetworkGateway() = default;
