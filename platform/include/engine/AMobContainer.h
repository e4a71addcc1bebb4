#pragma once

// Mob containers: what holds mobs for the media-access manager. A bin's mob
// container stands for the bin (and, for a volume's bin, its volume) and
// carries the host's bin callback.

#include "engine/ABin.h"
#include "engine/MobManager.h"

class Qel_ZQBinInterface;

class AMobContainer {
public:
    virtual ~AMobContainer() = default;
    virtual ABin* GetBin() const = 0;
};

class ABinMobContainer : public AMobContainer {
public:
    ABinMobContainer() = default;
    explicit ABinMobContainer(ABin* bin) : mp_bin(bin) {}

    void SetBin(ABin* bin) { mp_bin = bin; }
    ABin* GetBin() const override { return mp_bin; }
    void SetBinCallback(Qel_ZQBinInterface* callback) { mp_callback = callback; }
    Qel_ZQBinInterface* GetBinCallback() const { return mp_callback; }

private:
    ABin* mp_bin = nullptr;
    Qel_ZQBinInterface* mp_callback = nullptr;
};


