/**
 * The child's requests waiting for the parent on the dashboard: read on arrival, answered one by
 * one. A request answered elsewhere meanwhile is said so; either way the list is read again and
 * `onAnswered` runs (the day may have changed).
 */
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import type { ChildRequest } from '@/lib/agentRecords';
import { requestsApi } from '../api/requestsApi';

export function usePendingRequests(onAnswered: () => Promise<void>) {
  const { t } = useTranslation();
  const [pending, setPending] = useState<ChildRequest[]>([]);

  const load = useCallback(async () => {
    try {
      const list = await requestsApi.pending();
      setPending(Array.isArray(list) ? list : []);
    } catch (error) {
      console.error('Failed to load pending requests:', error);
    }
  }, []);

  useEffect(() => {
    let alive = true;
    requestsApi
      .pending()
      .then((list) => alive && setPending(Array.isArray(list) ? list : []))
      .catch((error: unknown) => console.error('Failed to load pending requests:', error));
    return () => {
      alive = false;
    };
  }, []);

  const answer = async (request: ChildRequest, approved: boolean) => {
    try {
      await requestsApi.respond(request.id, approved);
      if (approved) toast.success(t('parent.requests.approved'));
      else toast.info(t('parent.requests.rejected'));
    } catch (error) {
      if (!String(error).includes('request_already_answered')) {
        toast.error(t('errors.generic'));
        return;
      }
      toast.info(t('parent.requests.alreadyAnswered'));
    }
    await load();
    await onAnswered();
  };

  return { pending, answer };
}
