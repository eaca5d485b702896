import { useEffect, useState } from 'react';
import { listen } from '@/lib/bridge';
import { activityApi } from '../api/activityApi';

/** Whether the sites the child visits are recorded, read again whenever the family's data changed. */
export function useSiteTracking(): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    const read = () =>
      activityApi
        .isSiteTrackingOn()
        .then((value) => setOn(value === true))
        .catch(() => setOn(false));
    read();
    return listen('cloud-changed', read);
  }, []);
  return on;
}
