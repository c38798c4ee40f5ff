#pragma once
// A page has no UDP and so no ENet: only the names that net/connection.h mentions, for
// the page's connection (host/web/connection.cpp), which never makes one.
typedef struct _ENetAddress ENetAddress;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
