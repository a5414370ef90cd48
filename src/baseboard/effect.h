// The effect menu: mix, wipe and colour reference of the effect block of each channel.
#pragma once

namespace k7q {

void T9b_EffectMenu();
// The effect block of a channel on the selected module.
void Effect_LdLut(int channel);
void Effect_WrK(int channel, int K);
void Effect_WrColRef(int channel, int EnW, int EnVW, int EnRef, int Y, int U, int V);
void Effect_WrP(int channel, int P);

} // namespace k7q
