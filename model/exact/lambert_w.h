// Lambert's W on its principal branch, in the form the exact solver needs: W0(e^L) for any L,
// without forming e^L where it would overflow, and the root of x + K·e^x = B that it gives (the
// starts of the solver's Newton iterations for I(V) and V(I)).
#pragma once

namespace velkid {

// W0(e^L): the principal branch of Lambert's W at e^L, for any L, without forming e^L where it
// would overflow (it solves w + ln w = L there). LambertW0OfExp(1) = 1, LambertW0OfExp(-inf) = 0.
double LambertW0OfExp(double L);
// The same after `steps` of Fritsch's iteration (LambertW0OfExp takes as many as it needs).
double LambertW0OfExpTo(double L, int steps);

// A start for the root of x + K·e^x = B, K = e^lnK > 0: x = B − W(K·e^B), to about half the
// digits (Newton's next step gives the rest).
double LambertStart(double B, double lnK);

}  // namespace velkid
