-- SPDX-License-Identifier: MIT
-- The views' rows as one JSON object, for records.py check and report_check.py.
SELECT json_build_object(
    'by_host_day', (SELECT coalesce(json_agg(json_build_array(host, day::text, units, pass, yield) ORDER BY host, day), '[]')
                    FROM kvt7_yield_by_host_day),
    'by_port', (SELECT coalesce(json_agg(json_build_array(port, units, pass, yield) ORDER BY port), '[]')
                FROM kvt7_yield_by_port),
    'failures_by_test', (SELECT coalesce(json_agg(json_build_array(address, failed) ORDER BY failed DESC, address), '[]') FROM kvt7_failures_by_test),
    'units', units, 'pass', pass, 'yield', yield, 'first_pass_yield', first_pass_yield,
    'final_yield', final_yield, 'retests', retests, 'refused', refused, 'interrupted', interrupted)
FROM kvt7_yield;
