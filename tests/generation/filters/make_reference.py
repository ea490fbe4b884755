#!/usr/bin/python3
"""Writes filter_reference.json: FIR taps and magnitudes from scipy, the
reference the filter design is compared with. Run by hand after changing
the cases: /usr/bin/python3 tests/generation/filters/make_reference.py"""
import json
import math
import os

import numpy as np
import scipy
from scipy import signal

CASES = [
    # name, response, sample rate, frequency, upper, attenuation, transition, taps
    ("lp_estimated", "lowPass", 48000, 4800, None, None, None, None),
    ("lp_80db", "lowPass", 48000, 4000, None, 80, 2000, None),
    ("hp_estimated", "highPass", 48000, 4800, None, None, None, None),
    ("bp_63", "bandPass", 48000, 1000, 3000, 60, None, 63),
    ("bs_41db", "bandStop", 44100, 2000, 5000, 41, 3000, None),
    ("lp_rect", "lowPass", 8000, 1000, None, 20, None, 31),
]
IIR_CASES = [
    # name, response, design, order, sample rate, frequency, upper, ripple
    ("butter_lp4", "lowPass", "butterworth", 4, 48000, 1000, None, None),
    ("butter_lp3", "lowPass", "butterworth", 3, 48000, 2000, None, None),
    ("butter_hp2", "highPass", "butterworth", 2, 44100, 500, None, None),
    ("butter_bp4", "bandPass", "butterworth", 4, 48000, 1000, 3000, None),
    ("butter_bs6", "bandStop", "butterworth", 6, 48000, 1000, 3000, None),
    ("cheby_lp5", "lowPass", "chebyshev", 5, 48000, 3000, None, 1.0),
    ("cheby_hp4", "highPass", "chebyshev", 4, 96000, 8000, None, None),
    ("cheby_bp8", "bandPass", "chebyshev", 8, 48000, 2000, 4000, 0.25),
]
FREQUENCIES = [10.0, 500.0, 1000.0, 2000.0, 4000.0, 6000.0]


def taps_of(response, rate, f, upper, attenuation, transition, taps):
    a = 60.0 if attenuation is None else attenuation
    nyquist = rate / 2
    if taps is None:
        width = (rate / 10 if transition is None else transition) / nyquist
        n, _ = signal.kaiserord(a, width)
        if response in ("highPass", "bandStop") and n % 2 == 0:
            n += 1
    else:
        n = taps
    beta = signal.kaiser_beta(a) if a > 21 else 0.0
    cutoff = [f, upper] if upper is not None else f
    pass_zero = {"lowPass": "lowpass", "highPass": "highpass", "bandPass": "bandpass", "bandStop": "bandstop"}[response]
    return signal.firwin(n, cutoff, window=("kaiser", beta), pass_zero=pass_zero, fs=rate, scale=True)


def main():
    out = {"scipy": scipy.__version__, "cases": []}
    for name, response, rate, f, upper, attenuation, transition, taps in CASES:
        h = taps_of(response, rate, f, upper, attenuation, transition, taps)
        _, response_values = signal.freqz(h, worN=np.array(FREQUENCIES), fs=rate)
        request = {"name": name, "kind": "fir", "response": response, "sampleRate": rate, "frequency": f}
        if upper is not None:
            request["upperFrequency"] = upper
        if attenuation is not None:
            request["attenuation"] = attenuation
        if transition is not None:
            request["transition"] = transition
        if taps is not None:
            request["taps"] = taps
        elif transition is None:
            request["transition"] = rate / 10
        out["cases"].append({
            "request": request,
            "taps": [float(v) for v in h],
            "frequencies": FREQUENCIES,
            "magnitudesDb": [20 * math.log10(max(abs(v), 1e-15)) for v in response_values],
        })
    for name, response, design, order, rate, f, upper, ripple in IIR_CASES:
        btype = {"lowPass": "lowpass", "highPass": "highpass", "bandPass": "bandpass", "bandStop": "bandstop"}[response]
        n = order // 2 if upper is not None else order
        edges = [f, upper] if upper is not None else f
        if design == "chebyshev":
            sos = signal.cheby1(n, 0.5 if ripple is None else ripple, edges, btype=btype, output="sos", fs=rate)
        else:
            sos = signal.butter(n, edges, btype=btype, output="sos", fs=rate)
        _, response_values = signal.sosfreqz(sos, worN=np.array(FREQUENCIES), fs=rate)
        request = {"name": name, "kind": "iir", "response": response, "design": design, "order": order,
                   "sampleRate": rate, "frequency": f}
        if upper is not None:
            request["upperFrequency"] = upper
        if ripple is not None:
            request["ripple"] = ripple
        out["cases"].append({
            "request": request,
            "sections": [[float(v) for v in (row[0], row[1], row[2], row[4], row[5])] for row in sos],
            "frequencies": FREQUENCIES,
            "magnitudesDb": [20 * math.log10(max(abs(v), 1e-15)) for v in response_values],
        })
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "filter_reference.json")
    with open(path, "w") as file:
        json.dump(out, file, indent=1)
        file.write("\n")


main()
