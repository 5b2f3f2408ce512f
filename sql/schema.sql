-- SPDX-License-Identifier: MIT
-- The line's database: every station's kvt7batch records, each once, and the
-- views a dashboard reads. Run it with psql, as the database's owner with the
-- right to create roles (postgres, say), on an empty database or one made by
-- any earlier version of this file:
--
--   psql -d kvt7 -f /usr/share/kvt7test/schema.sql
--
-- It brings the database to the newest schema version and changes nothing
-- when it is there already: each version's statements run once, recorded in
-- kvt7_schema_version; the functions, views, roles and grants are set again
-- every time. The whole of it is one transaction.
\set ON_ERROR_STOP on
SET client_min_messages = warning;
BEGIN;
-- Two administrators running it at once take turns.
SELECT pg_advisory_xact_lock(hashtext('kvt7_schema'));

CREATE TABLE IF NOT EXISTS kvt7_schema_version (
    version integer PRIMARY KEY,
    applied timestamptz NOT NULL DEFAULT now()
);

-- Version 1: the records as kvt7batch 1.1.0 writes them, and the lines put
-- aside.
DO $$
BEGIN
    IF EXISTS (SELECT FROM kvt7_schema_version WHERE version = 1) THEN
        RETURN;
    END IF;
    CREATE TABLE kvt7_record (
        record_id uuid PRIMARY KEY,
        tool text NOT NULL,
        version text NOT NULL,
        host text NOT NULL,
        started timestamptz NOT NULL,
        finished timestamptz NOT NULL,
        duration_ms integer NOT NULL,
        path text,
        hardware_id text,
        serial text,
        identification text,
        result_code integer NOT NULL,
        outcome text NOT NULL
            CHECK (outcome IN ('pass', 'fail', 'refused', 'no-answer', 'interrupted')),
        -- The record as received: parsed (the views read its tests,
        -- record->'tests', there), and its very bytes.
        record jsonb NOT NULL CHECK (jsonb_typeof(record->'tests') = 'array'),
        raw text NOT NULL,
        received timestamptz NOT NULL DEFAULT now(),
        sent_by name NOT NULL DEFAULT current_user
    );
    CREATE INDEX kvt7_record_started ON kvt7_record (started);
    CREATE INDEX kvt7_record_host_started ON kvt7_record (host, started);
    CREATE INDEX kvt7_record_serial ON kvt7_record (serial, started) WHERE serial IS NOT NULL;

    CREATE TABLE kvt7_rejected (
        station text NOT NULL,
        file text NOT NULL,
        file_offset bigint NOT NULL,
        reason text NOT NULL,
        -- Bytes that are not UTF-8 come as U+FFFD.
        line text NOT NULL,
        received timestamptz NOT NULL DEFAULT now(),
        sent_by name NOT NULL DEFAULT current_user
    );
    -- A line put aside again (its transaction resent after a crash) is
    -- listed once; a rotated file's line at the same offset is another line.
    CREATE UNIQUE INDEX kvt7_rejected_once ON kvt7_rejected (station, file, file_offset, md5(line));

    INSERT INTO kvt7_schema_version (version) VALUES (1);
END
$$;

-- Version 2: the socket the card sat in (the station's records gain
-- "port"; older records have none).
DO $$
BEGIN
    IF EXISTS (SELECT FROM kvt7_schema_version WHERE version = 2) THEN
        RETURN;
    END IF;
    ALTER TABLE kvt7_record ADD COLUMN port text;
    UPDATE kvt7_record SET port = record->>'port' WHERE record ? 'port';
    CREATE INDEX kvt7_record_port ON kvt7_record (port) WHERE port IS NOT NULL;
    INSERT INTO kvt7_schema_version (version) VALUES (2);
END
$$;

-- How a station sends records: the lines (JSON, one record each) joined by
-- newlines, and for each an id derived from its bytes, comma-separated, which
-- a record that carries its own record_id does not need. A record already
-- here is left as it is: record_id is the table's one unique key, and a
-- conflict named by its column would need the right to read it, which a
-- station has not.
CREATE OR REPLACE FUNCTION kvt7_insert_records(ids text, lines text) RETURNS void
LANGUAGE sql AS $$
    -- Each line parsed once: inlined, the parse would be repeated for every
    -- column taken from it.
    WITH parsed AS MATERIALIZED (
        SELECT l.id, l.raw, l.raw::jsonb AS j
        FROM unnest(string_to_array(ids, ','), string_to_array(lines, E'\n')) AS l(id, raw)
    )
    INSERT INTO kvt7_record (record_id, tool, version, host, started, finished, duration_ms, path,
                             hardware_id, serial, identification, result_code, outcome, port, record, raw)
    SELECT coalesce((j->>'record_id')::uuid, id::uuid), j->>'tool', j->>'version', j->>'host',
           (j->>'started')::timestamptz, (j->>'finished')::timestamptz, (j->>'duration_ms')::integer,
           j->>'path', j->>'hardware_id', j->>'serial', j->>'identification',
           (j->>'result_code')::integer, j->>'outcome', j->>'port', j, raw
    FROM parsed
    ON CONFLICT DO NOTHING
$$;

-- A unit is a card that was tested: the record's outcome is pass, fail or
-- no-answer. Refused and interrupted records are counted apart and left out
-- of the yield. The day is the session's (SET TimeZone), from the start.
CREATE OR REPLACE VIEW kvt7_yield_by_host_day AS
SELECT host, started::date AS day,
       count(*) FILTER (WHERE outcome IN ('pass', 'fail', 'no-answer')) AS units,
       count(*) FILTER (WHERE outcome = 'pass') AS pass,
       count(*) FILTER (WHERE outcome = 'pass')::double precision
           / nullif(count(*) FILTER (WHERE outcome IN ('pass', 'fail', 'no-answer')), 0) AS yield,
       count(*) FILTER (WHERE outcome = 'refused') AS refused,
       count(*) FILTER (WHERE outcome = 'interrupted') AS interrupted
FROM kvt7_record
GROUP BY host, started::date;

CREATE OR REPLACE VIEW kvt7_yield_by_port AS
SELECT port,
       count(*) FILTER (WHERE outcome IN ('pass', 'fail', 'no-answer')) AS units,
       count(*) FILTER (WHERE outcome = 'pass') AS pass,
       count(*) FILTER (WHERE outcome = 'pass')::double precision
           / nullif(count(*) FILTER (WHERE outcome IN ('pass', 'fail', 'no-answer')), 0) AS yield,
       count(*) FILTER (WHERE outcome = 'refused') AS refused,
       count(*) FILTER (WHERE outcome = 'interrupted') AS interrupted
FROM kvt7_record
WHERE port IS NOT NULL
GROUP BY port;

-- The failure Pareto: for each test, the records that failed it or stopped
-- answering at it, most first.
CREATE OR REPLACE VIEW kvt7_failures_by_test AS
SELECT (test->>'address')::integer AS address,
       count(*) FILTER (WHERE test->>'outcome' IN ('fail', 'no-answer')) AS failed
FROM kvt7_record, jsonb_array_elements(record->'tests') AS test
GROUP BY 1
ORDER BY failed DESC, address;

-- One row per card: a serial's records are the tries of one card, in the
-- order they started; a unit without serial (null or empty, as a card read
-- without one gives) is a card of its own.
CREATE OR REPLACE VIEW kvt7_card AS
SELECT coalesce(nullif(serial, ''), record_id::text) AS card, nullif(serial, '') AS serial,
       count(*) AS tries,
       min(started) AS first_started,
       max(started) AS last_started,
       (array_agg(outcome = 'pass' ORDER BY started, record_id))[1] AS first_pass,
       (array_agg(outcome = 'pass' ORDER BY started DESC, record_id DESC))[1] AS final_pass
FROM kvt7_record
WHERE outcome IN ('pass', 'fail', 'no-answer')
GROUP BY coalesce(nullif(serial, ''), record_id::text), nullif(serial, '');

-- The line's totals: the yield, the first-pass yield (a card's first try
-- passed) and the final yield (its last try passed).
CREATE OR REPLACE VIEW kvt7_yield AS
SELECT units, pass, pass::double precision / nullif(units, 0) AS yield,
       refused, interrupted,
       (SELECT count(*) FILTER (WHERE first_pass)::double precision / nullif(count(*), 0) FROM kvt7_card)
           AS first_pass_yield,
       (SELECT count(*) FILTER (WHERE final_pass)::double precision / nullif(count(*), 0) FROM kvt7_card)
           AS final_yield,
       (SELECT coalesce(sum(tries - 1), 0) FROM kvt7_card) AS retests
FROM (SELECT count(*) FILTER (WHERE outcome IN ('pass', 'fail', 'no-answer')) AS units,
             count(*) FILTER (WHERE outcome = 'pass') AS pass,
             count(*) FILTER (WHERE outcome = 'refused') AS refused,
             count(*) FILTER (WHERE outcome = 'interrupted') AS interrupted
      FROM kvt7_record) AS totals;

-- The roles the line's accounts are granted: a station may only add records
-- and put lines aside, a reader (a dashboard) may only read.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kvt7_station') THEN
        CREATE ROLE kvt7_station NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kvt7_reader') THEN
        CREATE ROLE kvt7_reader NOLOGIN;
    END IF;
END
$$;
REVOKE ALL ON kvt7_schema_version, kvt7_record, kvt7_rejected FROM PUBLIC;
REVOKE ALL ON FUNCTION kvt7_insert_records(text, text) FROM PUBLIC;
GRANT INSERT ON kvt7_record, kvt7_rejected TO kvt7_station;
GRANT EXECUTE ON FUNCTION kvt7_insert_records(text, text) TO kvt7_station;
GRANT SELECT ON kvt7_schema_version, kvt7_record, kvt7_rejected, kvt7_yield_by_host_day,
    kvt7_yield_by_port, kvt7_failures_by_test, kvt7_card, kvt7_yield TO kvt7_reader;

COMMIT;
